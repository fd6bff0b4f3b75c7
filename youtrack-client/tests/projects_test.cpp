// Projects, states and VCS processors against the fake server.
#include <gtest/gtest.h>

#include "fake_youtrack/server.hpp"
#include "support.hpp"
#include "youtrack_client/projects.hpp"

using fake_youtrack::Call;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fault;
using fake_youtrack::Fixture;
using youtrack_client::api::ApiError;
using youtrack_client::client::Client;
using client_test::client_for;
using youtrack_client::json::Value;
namespace api = youtrack_client::api;

namespace {

// Target of every project listing in these tests; paging appends $top and $skip to it.
const std::string kProjects = "/api/admin/projects?fields=id,shortName,name,description,archived,leader(id,login,"
                              "fullName,email,banned)";
// Query appended to the create and update targets, so the reply comes back in the same shape as a
// listed processor.
const std::string kProcessorsQuery = "?fields=id,$type,enabled,path,branchSpecification,committers(name),server(id,url)";
// In the project world, CORE is the project after the 150 numbered ones.
const std::string kCoreId = "0-150";

// "METHOD target" of every request the server saw.
std::vector<std::string> sent(const FakeYouTrack& server) {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(r.method + " " + r.target);
    return out;
}

// Runs `f` and returns the message of the ApiError it throws, after checking that its kind is
// Invalid. If `f` returns normally, the function records a failure and returns an empty string;
// other exception types propagate.
template <class F>
std::string invalid_message(F&& f) {
    try {
        f();
    } catch (const ApiError& e) {
        EXPECT_EQ(e.kind(), ApiError::Kind::Invalid) << e.message();
        return e.message();
    }
    ADD_FAILURE() << "no ApiError";
    return {};
}

// Each test gets a fresh fake server loaded with project_world and a client pointed at it, so
// routes, faults and request logs never carry over between tests.
class Projects : public ::testing::Test {
protected:
    FakeYouTrack server{fake_youtrack::project_world()};
    Client client = client_for(server);
};

// Project ids count from 0-0, so P120 is 0-119, the 20th entry of the second page; finding it
// reads skip 0 and then skip 100. The world holds 153 projects: 150 numbered ones, then CORE, Core
// and BARE. A full listing takes two requests because the second page returns 53, fewer than 100.
TEST_F(Projects, ListingPagesPastTheServiceCapAndFindsTheHundredAndTwentieth) {
    auto project = api::get_project(client, "P120");
    EXPECT_EQ(project.id, "0-119");
    EXPECT_EQ(project.name, "Project 120");
    EXPECT_EQ(sent(server), (std::vector<std::string>{"GET " + kProjects + "&$top=100&$skip=0",
                                                      "GET " + kProjects + "&$top=100&$skip=100"}));

    // Clearing the log lets the listing's own request count be checked separately from the lookup
    // above.
    server.clear_requests();
    auto all = api::list_projects(client);
    ASSERT_EQ(all.size(), 153u);
    EXPECT_EQ(all[0].short_name, "P001");
    EXPECT_EQ(all[152].short_name, "BARE");
    EXPECT_EQ(server.requests().size(), 2u);
}

// 97 numbered projects plus the three named ones make exactly 100, a full first page, so a second
// request at skip=100 is needed to see that nothing follows.
TEST_F(Projects, ExactlyOneHundredProjectsTakeAnEmptySecondPage) {
    FakeYouTrack hundred(fake_youtrack::project_world(97));  // 97 + CORE, Core, BARE
    Client c = client_for(hundred);
    EXPECT_EQ(api::list_projects(c).size(), 100u);
    EXPECT_EQ(sent(hundred).back(), "GET " + kProjects + "&$top=100&$skip=100");
}

// Short names are compared exactly. CORE and Core are different projects, and a case change, a
// leading or trailing space, an empty name or "P1" each fail with "not found". Each failure
// happens only after both listing pages have been read.
TEST_F(Projects, ShortNamesMatchByteForByte) {
    EXPECT_EQ(api::get_project(client, "CORE").name, "Core Platform");
    EXPECT_EQ(api::get_project(client, "Core").name, "Core (old)");
    EXPECT_EQ(api::resolve_project_id(client, "Core"), "0-151");
    for (const char* name : {"core", " CORE", "CORE ", "", "P1"}) {
        server.clear_requests();
        EXPECT_EQ(invalid_message([&] { api::resolve_project_id(client, name); }),
                  std::string("project '") + name + "' not found");
        EXPECT_EQ(server.requests().size(), 2u) << name;
    }
}

// P007 is archived and led by "me", while P010's null leader reads as an empty optional rather
// than as an empty user.
TEST_F(Projects, ProjectRecordKeepsLeaderAndArchivedFlag) {
    auto p = api::get_project(client, "P007");
    EXPECT_TRUE(p.archived);
    ASSERT_TRUE(p.leader);
    EXPECT_EQ(p.leader->login, "me");
    EXPECT_FALSE(api::get_project(client, "P010").leader);
}

// States come from the State field's bundle values in server order, with a missing description
// read as "". CORE has four states, while Core and BARE return an empty list instead of failing.
// The custom fields are read through the paged listing.
TEST_F(Projects, StatesComeFromTheStateBundleInOrder) {
    auto states = api::list_project_states(client, "CORE");
    ASSERT_EQ(states.size(), 4u);
    EXPECT_EQ(states[0].name, "Open");
    EXPECT_EQ(states[0].description, "Nobody has started yet");
    EXPECT_FALSE(states[0].is_resolved);
    EXPECT_EQ(states[1].description, "");
    EXPECT_EQ(states[2].name, "Fixed");
    EXPECT_TRUE(states[2].is_resolved);
    EXPECT_EQ(sent(server).back(), "GET /api/admin/projects/" + kCoreId +
                                       "/customFields?fields=field(name),bundle(values(name,description,"
                                       "isResolved))&$top=100&$skip=0");

    EXPECT_TRUE(api::list_project_states(client, "Core").empty());
    EXPECT_TRUE(api::list_project_states(client, "BARE").empty());
}

// Each case replaces the customFields route with a fixed answer. The field name must be exactly
// "State" (lower-case "state" is skipped), and entries with no values array or with a non-array
// values are passed over. The first usable entry wins and later ones are ignored, and a null field
// is skipped. An unreadable value fails the whole call as Invalid, with the message prefixed
// "decode state value: ".
TEST_F(Projects, StateEntryWalk) {
    struct Case {
        const char* name;
        const char* answer;
        std::vector<std::string> states;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"first State with a values array wins",
         R"([{"field":{"name":"state"},"bundle":{"values":[{"name":"lower"}]}},
             {"field":{"name":"State"},"bundle":{}},
             {"field":{"name":"State"},"bundle":{"values":"x"}},
             {"field":{"name":"State"},"bundle":{"values":[{"name":"A"},{"name":"B"}]}},
             {"field":{"name":"State"},"bundle":{"values":[{"name":"late"}]}}])",
         {"A", "B"},
         ""},
        {"no State entry", R"([{"field":{"name":"Priority"},"bundle":{"values":[{"name":"x"}]}},{"field":null}])", {}, ""},
        {"empty values", R"([{"field":{"name":"State"},"bundle":{"values":[]}}])", {}, ""},
        {"unreadable second value",
         R"([{"field":{"name":"State"},"bundle":{"values":[{"name":"A"},{"name":7}]}}])",
         {},
         "decode state value: invalid type: integer `7`, expected a string"},
    };
    for (const auto& c : cases) {
        const std::string answer = c.answer;
        // The answer is captured by value so the handler owns its text after this iteration ends;
        // registering a new route replaces the previous case's handler.
        server.route("GET", "/api/admin/projects/{id}/customFields",
                     [answer](Call&) { return fake_youtrack::json_reply(Value::parse(answer)); });
        if (c.error.empty()) {
            std::vector<std::string> names;
            for (const auto& s : api::list_project_states(client, "CORE")) names.push_back(s.name);
            EXPECT_EQ(names, c.states) << c.name;
        } else {
            EXPECT_EQ(invalid_message([&] { api::list_project_states(client, "CORE"); }), c.error) << c.name;
        }
    }
}

// The route serves 130 entries through collection_reply, and the listing reaches them all by
// requesting skip 0 and then skip 100, passing the fields string through unchanged. The names are
// integers, yet all 130 come back, so this listing does not check them.
TEST_F(Projects, CustomFieldListingPagesAndDecodesAnythingButAnArrayAsError) {
    server.route("GET", "/api/admin/projects/{id}/customFields", [](Call& c) {
        std::vector<Value> all;
        for (int i = 0; i < 130; ++i) all.push_back({{"$type", "EnumProjectCustomField"}, {"field", {{"name", i}}}});
        return fake_youtrack::collection_reply(c, all);
    });
    auto fields = api::list_project_custom_fields(client, kCoreId, "$type,field(name)");
    ASSERT_EQ(fields.size(), 130u);
    EXPECT_EQ(sent(server).back(),
              "GET /api/admin/projects/0-150/customFields?fields=$type,field(name)&$top=100&$skip=100");

    // An object where an array is expected fails differently from a bad entry: it becomes a
    // Client-kind ApiError that wraps a Decode ClientError, not an Invalid one.
    server.route("GET", "/api/admin/projects/{id}/customFields",
                 [](Call&) { return fake_youtrack::json_reply(Value{{"field", 1}}); });
    try {
        api::list_project_states(client, "CORE");
        ADD_FAILURE() << "no error";
    } catch (const ApiError& e) {
        ASSERT_EQ(e.kind(), ApiError::Kind::Client);
        EXPECT_EQ(e.client_error()->kind(), youtrack_client::client::ClientError::Kind::Decode);
    }
}

// parse_vcs_processor never throws. Values of the wrong type become defaults (enabled "true" reads
// as false, path 5 as ""). committers keeps a string, or a group's string name, and nothing else.
// The server gives url and id only when it is an object, and a non-object such as [1,2] yields all
// defaults. On write, $type is left out when empty and serverId when empty, while serverUrl is
// always written.
TEST(ProcessorRecord, ParseIsLenientAndTheWriterLeavesOutEmptyTypeAndServerId) {
    struct Case {
        const char* json;
        const char* written;
    };
    const std::vector<Case> cases = {
        {R"({"id":"174-1","$type":"GiteaChangesProcessor","enabled":true,"path":"a/b","branchSpecification":"+:*",
            "committers":"devs","server":{"id":"173-0","url":"https://g"},"extra":1})",
         R"({"id":"174-1","$type":"GiteaChangesProcessor","enabled":true,"path":"a/b","branchSpecification":"+:*","committers":"devs","serverUrl":"https://g","serverId":"173-0"})"},
        {R"({"id":"1","enabled":"true","committers":{"$type":"UserGroup"},"server":{"id":"s"}})",
         R"({"id":"1","enabled":false,"path":"","branchSpecification":"","committers":"","serverUrl":"","serverId":"s"})"},
        {R"({"id":"2","committers":{"name":"Developers","id":"3-1","$type":"UserGroup"}})",
         R"({"id":"2","enabled":false,"path":"","branchSpecification":"","committers":"Developers","serverUrl":""})"},
        {R"({"id":"3","committers":{"name":7}})",
         R"({"id":"3","enabled":false,"path":"","branchSpecification":"","committers":"","serverUrl":""})"},
        {R"({"id":"4","committers":["Developers"]})",
         R"({"id":"4","enabled":false,"path":"","branchSpecification":"","committers":"","serverUrl":""})"},
        {R"({"id":null,"$type":"","path":5,"server":"https://g"})",
         R"({"id":"","enabled":false,"path":"","branchSpecification":"","committers":"","serverUrl":""})"},
        {R"([1,2])", R"({"id":"","enabled":false,"path":"","branchSpecification":"","committers":"","serverUrl":""})"},
    };
    for (const auto& c : cases) {
        auto p = api::parse_vcs_processor(Value::parse(c.json));
        EXPECT_EQ(youtrack_client::json::compact(youtrack_client::json::to_value(p)), c.written) << c.json;
    }
}

// Each key appears only when its optional is set, always in the order $type, server, path,
// branchSpecification, enabled. The server id is nested as {"id":…}, and strings are sent
// unchanged, spaces and empty ones included. vcs_processors_path percent-encodes the project id,
// so a space or slash stays inside one path segment.
TEST(ProcessorRecord, BodyKeysInFixedOrderEachOnlyWhenGiven) {
    using youtrack_client::json::compact;
    EXPECT_EQ(compact(api::build_vcs_processor_body(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt)),
              "{}");
    EXPECT_EQ(compact(api::build_vcs_processor_body("T", "s1", " p ", "", false)),
              R"({"$type":"T","server":{"id":"s1"},"path":" p ","branchSpecification":"","enabled":false})");
    EXPECT_EQ(compact(api::build_vcs_processor_body(std::nullopt, std::nullopt, std::nullopt, "+:x", true)),
              R"({"branchSpecification":"+:x","enabled":true})");
    EXPECT_EQ(api::vcs_processors_path("0-1"), "/api/admin/projects/0-1/plugins/vcsIntegrationSettings/processors");
    EXPECT_EQ(api::vcs_processors_path("a b/c"),
              "/api/admin/projects/a%20b%2Fc/plugins/vcsIntegrationSettings/processors");
}

// Processors are read in one request from the project's plugins field. CORE has three and BARE
// none. Answers that lack plugins, hold processors as an object, have null settings or are a bare
// array all yield an empty list rather than an error.
TEST_F(Projects, ProcessorListingReadsTheProjectsPlugins) {
    auto list = api::list_project_vcs_processors(client, "CORE");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, "174-0");
    EXPECT_EQ(list[0].type, "GiteaChangesProcessor");
    EXPECT_TRUE(list[0].enabled);
    EXPECT_EQ(list[0].path, "acme/core");
    EXPECT_EQ(list[0].branch_spec, "+:refs/heads/*");
    EXPECT_EQ(list[0].committers, "Developers");  // the name of the user group the service sends
    EXPECT_EQ(list[0].server_url, "https://gitea.example.com");
    EXPECT_EQ(list[0].server_id, "173-0");
    EXPECT_FALSE(list[1].enabled);
    EXPECT_EQ(list[1].server_url, "https://github.com/");
    EXPECT_EQ(sent(server).back(),
              "GET /api/admin/projects/" + kCoreId +
                  "?fields=plugins(vcsIntegrationSettings(processors(id,$type,enabled,path,branchSpecification,"
                  "committers(name),server(id,url))))");

    EXPECT_TRUE(api::list_project_vcs_processors(client, "BARE").empty());
    for (const char* answer : {R"({"id":"0-150"})", R"({"plugins":{"vcsIntegrationSettings":{"processors":{}}}})",
                               R"({"plugins":{"vcsIntegrationSettings":null}})", "[]"}) {
        const std::string text = answer;
        server.route("GET", "/api/admin/projects/{id}",
                     [text](Call&) { return fake_youtrack::json_reply(Value::parse(text)); });
        EXPECT_TRUE(api::list_project_vcs_processors(client, "CORE").empty()) << answer;
    }
}

// Processor ids are matched exactly within the named project: 174-0 exists on CORE, but looking it
// up through Core fails, so each project's processors are searched on their own.
TEST_F(Projects, ProcessorLookUpIsByteForByte) {
    EXPECT_EQ(api::get_project_vcs_processor(client, "CORE", "174-2").path, "acme/core-experiments");
    EXPECT_EQ(invalid_message([&] { api::get_project_vcs_processor(client, "CORE", "174-9"); }),
              "VCS processor '174-9' not found on project 'CORE'");
    EXPECT_EQ(invalid_message([&] { api::get_project_vcs_processor(client, "Core", "174-0"); }),
              "VCS processor '174-0' not found on project 'Core'");
}

// URLs match after trailing slashes are removed and nothing else, so a different scheme case, http
// instead of https, or a leading space all miss. The failure message tells where to register the
// server. The lookup reads the server list at skip 0.
TEST_F(Projects, ServerLookUpIgnoresTrailingSlashesOnly) {
    struct Case {
        const char* url;
        const char* id;  // null: not found
    };
    const std::vector<Case> cases = {
        {"https://gitea.example.com", "173-0"},  {"https://gitea.example.com//", "173-0"},
        {"https://github.com", "173-1"},         {"https://github.com/", "173-1"},
        {"HTTPS://gitea.example.com/", nullptr}, {"http://gitea.example.com", nullptr},
        {" https://github.com", nullptr},
    };
    for (const auto& c : cases) {
        if (c.id != nullptr) {
            EXPECT_EQ(api::find_vcs_server(client, c.url).id, c.id) << c.url;
        } else {
            EXPECT_EQ(invalid_message([&] { api::find_vcs_server(client, c.url); }),
                      std::string("VCS server '") + c.url +
                          "' is not configured in YouTrack; add it under Administration > Integrations > VCS first");
        }
    }
    EXPECT_EQ(sent(server).back(), "GET /api/admin/vcsServers?fields=id,url&$top=100&$skip=0");
}

// Creation resolves the project (two pages), finds the server by URL, then sends one POST whose
// body follows the fixed key order. The call passes no type, and the body carries
// GiteaChangesProcessor. The path is sent as given, spaces included, and the listing afterwards
// shows four processors instead of three.
TEST_F(Projects, CreateSendsTypeServerPathBranchEnabled) {
    auto p = api::create_project_vcs_processor(client, "CORE", "https://github.com", " org/repo ", "+:refs/heads/main",
                                               false);
    EXPECT_EQ(p.path, " org/repo ");
    EXPECT_EQ(p.server_id, "173-1");
    EXPECT_FALSE(p.enabled);
    EXPECT_EQ(p.type, "GiteaChangesProcessor");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);  // two pages of projects, the servers, the POST
    EXPECT_EQ(requests[2].target, "/api/admin/vcsServers?fields=id,url&$top=100&$skip=0");
    EXPECT_EQ(requests[3].method, "POST");
    EXPECT_EQ(requests[3].target,
              "/api/admin/projects/" + kCoreId + "/plugins/vcsIntegrationSettings/processors" + kProcessorsQuery);
    EXPECT_EQ(requests[3].body,
              R"({"$type":"GiteaChangesProcessor","server":{"id":"173-1"},"path":" org/repo ","branchSpecification":"+:refs/heads/main","enabled":false})");
    EXPECT_EQ(requests[3].header("Content-Type").value_or(""), "application/json");
    EXPECT_EQ(api::list_project_vcs_processors(client, "CORE").size(), 4u);
}

// A path made only of whitespace (tab, space and ideographic space) is rejected before any
// request. An unknown server URL fails after the lookups but before anything touches a project's
// own path. Project ids start with "0", so the `/api/admin/projects/0` prefix matches any such
// path, and only GETs are sent.
TEST_F(Projects, CreateChecksPathFirstAndSendsNothingWhenALookUpFails) {
    EXPECT_EQ(invalid_message([&] {
                  api::create_project_vcs_processor(client, "CORE", "https://g", " \t\u3000", std::nullopt, true);
              }),
              "path is required");
    EXPECT_TRUE(server.requests().empty());

    EXPECT_NE(invalid_message([&] {
                  api::create_project_vcs_processor(client, "CORE", "https://nowhere", "a/b", std::nullopt, true);
              }).find("VCS server 'https://nowhere' is not configured"),
              std::string::npos);
    EXPECT_TRUE(server.requests_for("/api/admin/projects/0").empty());
    for (const auto& r : server.requests()) EXPECT_EQ(r.method, "GET");
}

// Update resolves the project, checks that the processor exists, then POSTs only the given fields;
// with all three empty the body is "{}". An empty branch specification is still sent as "".
// "174-01" does not match "174-1", and that failure sends only GETs.
TEST_F(Projects, UpdateChecksTheProcessorThenPostsOnlyWhatIsGiven) {
    auto p = api::update_project_vcs_processor(client, "CORE", "174-1", std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(p.id, "174-1");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 6u);  // projects (2 pages), projects again (2) + processors, POST
    EXPECT_EQ(requests[5].method, "POST");
    EXPECT_EQ(requests[5].target, "/api/admin/projects/" + kCoreId +
                                      "/plugins/vcsIntegrationSettings/processors/174-1" + kProcessorsQuery);
    EXPECT_EQ(requests[5].body, "{}");

    server.clear_requests();
    p = api::update_project_vcs_processor(client, "CORE", "174-1", "new/path", "", true);
    EXPECT_EQ(server.requests().back().body, R"({"path":"new/path","branchSpecification":"","enabled":true})");
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(p.path, "new/path");

    server.clear_requests();
    EXPECT_EQ(invalid_message([&] { api::update_project_vcs_processor(client, "CORE", "174-01", "x", {}, {}); }),
              "VCS processor '174-01' not found on project 'CORE'");
    for (const auto& r : server.requests()) EXPECT_EQ(r.method, "GET");
}

// Deletion checks that the processor exists, then sends one DELETE with no query, leaving two
// processors. Deleting the same one again fails as not found and sends only GETs.
TEST_F(Projects, DeleteChecksTheProcessorThenDeletes) {
    api::delete_project_vcs_processor(client, "CORE", "174-2");
    auto requests = server.requests();
    EXPECT_EQ(requests.back().method, "DELETE");
    EXPECT_EQ(requests.back().target, "/api/admin/projects/" + kCoreId + "/plugins/vcsIntegrationSettings/processors/174-2");
    EXPECT_EQ(api::list_project_vcs_processors(client, "CORE").size(), 2u);

    server.clear_requests();
    EXPECT_EQ(invalid_message([&] { api::delete_project_vcs_processor(client, "CORE", "174-2"); }),
              "VCS processor '174-2' not found on project 'CORE'");
    for (const auto& r : server.requests()) EXPECT_EQ(r.method, "GET");
}

// Empty, "." and ".." are refused by every call that puts an id into a path, before any request is
// made. Percent-encoding leaves "." and ".." unchanged, so they would still read as dot segments.
TEST_F(Projects, IdsThatCannotNameAPathSegmentAreRefusedBeforeAnyRequest) {
    for (const char* id : {"", ".", ".."}) {
        const std::string expected = std::string("'") + id + "' cannot be used as an id in a request path";
        EXPECT_EQ(invalid_message([&] { api::update_project_vcs_processor(client, "CORE", id, "x", {}, {}); }), expected);
        EXPECT_EQ(invalid_message([&] { api::delete_project_vcs_processor(client, "CORE", id); }), expected);
        EXPECT_EQ(invalid_message([&] { api::list_project_custom_fields(client, id, "id"); }), expected);
        EXPECT_EQ(invalid_message([&] { (void)api::vcs_processors_path(id); }), expected);
    }
    EXPECT_TRUE(server.requests().empty());
}

// Three 500 replies on the listing produce three requests and then a Client error carrying status
// 500, so reads are retried. A DELETE answered with 500 is sent only once, and the empty
// unused_faults shows that its single fault was consumed.
TEST_F(Projects, ServerErrorsBecomeClientErrorsAndWritesAreSentOnce) {
    server.faults("GET", "/api/admin/projects", {Fault::status_code(500), Fault::status_code(500), Fault::status_code(500)});
    try {
        api::list_projects(client);
        ADD_FAILURE() << "no error";
    } catch (const ApiError& e) {
        ASSERT_EQ(e.kind(), ApiError::Kind::Client);
        EXPECT_EQ(e.client_error()->status_code(), 500);
    }
    EXPECT_EQ(server.requests().size(), 3u);

    server.clear_requests();
    server.fault("DELETE", "/api/admin/projects/*", Fault::status_code(500));
    EXPECT_THROW(api::delete_project_vcs_processor(client, "CORE", "174-0"), ApiError);
    EXPECT_EQ(server.requests_for("/api/admin/projects/" + kCoreId + "/plugins").size(), 1u);
    EXPECT_TRUE(server.unused_faults().empty());
}

}  // namespace
