// Custom-field updates against the fake server: the exact bodies, and every path of the
// retry after a 400 answer, read from the server's record of requests.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fake_youtrack/server.hpp"
#include "support.hpp"
#include "youtrack_client/field_updates.hpp"
#include "youtrack_client/projects.hpp"

using fake_youtrack::Call;
using fake_youtrack::Fault;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using fake_youtrack::json;
using fake_youtrack::Store;
using youtrack_client::client::Client;
using client_test::client_for;
namespace api = youtrack_client::api;

namespace {

// DEMO has the standard fields. STG has a state-typed field "Stage" and an enumeration named
// "State", so the usual first guesses are wrong there.
Fixture discovery_world() {
    // These project fields set the types the fake server holds each issue field to: Stage is
    // state-typed, so an enum guess for it gets a 400, and State is an enumeration, so a state
    // guess for it does.
    Fixture f;
    f.project("DEMO", "Demo").project("STG", "Staged");
    f.project_field("STG", {{"name", "Stage"}, {"type", "state[1]"}, {"values", {{{"name", "Draft"}}, {{"name", "Review"}}}}});
    f.project_field("STG", {{"name", "State"}, {"type", "enum[1]"}, {"values", {{{"name", "Open"}}, {{"name", "Done"}}}}});
    f.issue("DEMO", "First").state("Open");
    // This issue is STG-1, the one every discovery row writes to.
    f.issue("STG", "Second").field("Stage", "Draft").field("State", "Open");
    return f;
}

// Reads the stored value name of one custom field, giving null or missing as text; the issue must
// exist, since find_issue's result is dereferenced directly.
std::string field_value(FakeYouTrack& server, const std::string& issue, const std::string& field) {
    return server.with_store([&](Store& s) {
        for (const auto& cf : s.issues[*s.find_issue(issue)].data["customFields"])
            if (cf["name"] == field) return cf["value"].is_null() ? std::string("null") : cf["value"]["name"].get<std::string>();
        return std::string("missing");
    });
}

// Discovery first lists the first page of projects, 100 at a time, to map the short name from the
// issue id to a project.
const std::string kProjects = "GET /api/admin/projects?fields=id,shortName,name,description,archived,leader(id,login,"
                              "fullName,email,banned)&$top=100&$skip=0";

std::string post(const std::string& issue) {
    return "POST /api/issues/" + issue + "?fields=idReadable,customFields(name,value(name))";
}

// The field listing is addressed by the project's internal id, taken from the store so the test
// need not know how ids are made.
std::string field_listing(FakeYouTrack& server, const std::string& short_name) {
    const std::string id = server.with_store(
        [&](Store& s) { return s.projects.at(*s.find_project(short_name)).data["id"].get<std::string>(); });
    return "GET /api/admin/projects/" + id + "/customFields?fields=$type,field(name)&$top=100&$skip=0";
}

// Serves these entries as the project's field settings, whatever the project.
void serve_fields(FakeYouTrack& server, json entries) {
    // The route replaces the fixture's answer for every project; entries are captured by value so
    // the handler outlives the caller's json.
    server.route("GET", "/api/admin/projects/{id}/customFields",
                 [entries](Call&) { return fake_youtrack::json_reply(entries); });
}

// No guess is refused for DEMO-1, so exactly four POSTs go out and no discovery happens.
TEST(FieldUpdates, BodiesAreExactBytes) {
    FakeYouTrack server(Fixture::basic());
    Client client = client_for(server);
    api::update_state(client, "DEMO-1", "In Progress");
    api::update_enum_field(client, "DEMO-1", "Priority", "Critical");
    // Estimation sends minutes as a presentation such as 125m, zero as 0m rather than null, and
    // asks back value(presentation) instead of value(name).
    api::update_estimation(client, "DEMO-1", 125);
    api::update_estimation(client, "DEMO-1", 0);

    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[0].target, "/api/issues/DEMO-1?fields=idReadable,customFields(name,value(name))");
    EXPECT_EQ(reqs[0].body,
              R"({"customFields":[{"name":"State","$type":"StateIssueCustomField","value":{"name":"In Progress"}}]})");
    EXPECT_EQ(reqs[1].target, "/api/issues/DEMO-1?fields=idReadable,customFields(name,value(name))");
    EXPECT_EQ(reqs[1].body,
              R"({"customFields":[{"name":"Priority","$type":"SingleEnumIssueCustomField","value":{"name":"Critical"}}]})");
    EXPECT_EQ(reqs[2].target, "/api/issues/DEMO-1?fields=idReadable,customFields(name,value(presentation))");
    EXPECT_EQ(reqs[2].body, R"({"customFields":[{"name":"Estimation","$type":"PeriodIssueCustomField",)"
                            R"("value":{"presentation":"125m","$type":"PeriodValue"}}]})");
    EXPECT_EQ(reqs[3].body, R"({"customFields":[{"name":"Estimation","$type":"PeriodIssueCustomField",)"
                            R"("value":{"presentation":"0m","$type":"PeriodValue"}}]})");
    // The store shows the fake server applied the writes, not only that they were sent.
    EXPECT_EQ(field_value(server, "DEMO-1", "State"), "In Progress");
    EXPECT_EQ(field_value(server, "DEMO-1", "Priority"), "Critical");
}

TEST(FieldUpdates, ProjectShortNameFromIssueId) {
    // The short name is everything before the last dash; no dash, or nothing before it, gives no
    // project, while an empty number part still counts.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"ABC-12", "ABC"}, {"A-B-7", "A-B"}, {"ABC-", "ABC"}, {"ABC", std::nullopt}, {"-5", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [id, expected] : cases) EXPECT_EQ(api::project_short_from_issue_id(id), expected) << id;
}

// One row per path through the retry: the first answer, what the discovery finds, the
// requests sent in order, and whose error (if any) is the result.
TEST(FieldUpdates, TypeRetryStateMachine) {
    struct Row {
        std::string name;
        std::function<void(FakeYouTrack&)> setup;
        std::function<void(Client&)> update;
        // Expected requests are built from the server because the field-listing path needs the
        // project's store id.
        std::function<std::vector<std::string>(FakeYouTrack&)> requests;
        std::string error;  // empty: success; otherwise a text the error message holds
    };
    // Captures by value so each update keeps its own issue and value after the factory returns.
    auto set_state = [](std::string issue, std::string value) {
        return [=](Client& c) { api::update_state(c, issue, value); };
    };
    auto set_stage = [](std::string value) {
        return [=](Client& c) { api::update_enum_field(c, "STG-1", "Stage", value); };
    };
    auto none = [](FakeYouTrack&) {};
    // Only a 400 starts discovery; 500 and 404 return at once. The discovered type is the listing
    // entry's $type with its ProjectCustomField suffix swapped for IssueCustomField, as the
    // bare-suffix row shows, and it is tried only if it differs from the guess. Only the first
    // entry whose name matches exactly, case included, is used. When discovery finds nothing
    // usable the first error is returned; when the retry fails, its error is.
    const std::vector<Row> rows = {
        {"first write succeeds", none, set_state("DEMO-1", "Fixed"),
         [&](FakeYouTrack&) { return std::vector<std::string>{post("DEMO-1")}; }, ""},
        {"500 is returned at once, no discovery",
         [](FakeYouTrack& s) { s.fault("POST", "/api/issues/DEMO-1", Fault::status_code(500)); },
         set_state("DEMO-1", "Fixed"), [&](FakeYouTrack&) { return std::vector<std::string>{post("DEMO-1")}; },
         "HTTP 500 from "},
        {"404 is returned at once, no discovery", none, set_state("NOPE-1", "Fixed"),
         [&](FakeYouTrack&) { return std::vector<std::string>{post("NOPE-1")}; }, "HTTP 404 from "},
        {"400, another type discovered, second write succeeds", none, set_stage("Review"),
         [&](FakeYouTrack& s) { return std::vector<std::string>{post("STG-1"), kProjects, field_listing(s, "STG"), post("STG-1")}; },
         ""},
        {"400, discovered type equals the guess: first error", none, set_state("DEMO-1", "Nope"),
         [&](FakeYouTrack& s) { return std::vector<std::string>{post("DEMO-1"), kProjects, field_listing(s, "DEMO")}; },
         "Unknown value 'Nope'"},
        {"400, discovered type refused too: second error", none, set_state("STG-1", "Done"),
         [&](FakeYouTrack& s) { return std::vector<std::string>{post("STG-1"), kProjects, field_listing(s, "STG"), post("STG-1")}; },
         R"(Incompatible field type \"EnumIssueCustomField\")"},
        {"400 for an id without a dash: first error, nothing more",
         [](FakeYouTrack& s) { s.fault("POST", "/api/issues/ABC", Fault::status_code(400)); }, set_state("ABC", "Fixed"),
         [&](FakeYouTrack&) { return std::vector<std::string>{post("ABC")}; }, "HTTP 400 from "},
        {"400 for an id that starts with a dash: first error, nothing more",
         [](FakeYouTrack& s) { s.fault("POST", "/api/issues/-5", Fault::status_code(400)); }, set_state("-5", "Fixed"),
         [&](FakeYouTrack&) { return std::vector<std::string>{post("-5")}; }, "HTTP 400 from "},
        {"400 for an unknown project: no field listing",
         [](FakeYouTrack& s) { s.fault("POST", "/api/issues/NOPE-1", Fault::status_code(400)); },
         set_state("NOPE-1", "Fixed"), [&](FakeYouTrack&) { return std::vector<std::string>{post("NOPE-1"), kProjects}; },
         "HTTP 400 from "},
        {"400, field listing fails: first error",
         [](FakeYouTrack& s) { s.fault("GET", "/api/admin/projects/*", Fault::status_code(403)); }, set_stage("Review"),
         [&](FakeYouTrack& s) { return std::vector<std::string>{post("STG-1"), kProjects, field_listing(s, "STG")}; },
         "Incompatible field type"},
        {"400, field not in the listing: first error",
         [](FakeYouTrack& s) { serve_fields(s, json::parse(R"([{"$type":"StateProjectCustomField","field":{"name":"stage"}}])")); },
         set_stage("Review"),
         [&](FakeYouTrack& s) { return std::vector<std::string>{post("STG-1"), kProjects, field_listing(s, "STG")}; },
         "Incompatible field type"},
        {"400, first entry of the name has no usable type: later entries are not looked at",
         [](FakeYouTrack& s) {
             // This $type does not end with ProjectCustomField, so discovery stops here even
             // though the next entry would do.
             serve_fields(s, json::parse(R"([{"$type":"StateProjectCustomFieldX","field":{"name":"Stage"}},
                                             {"$type":"StateProjectCustomField","field":{"name":"Stage"}}])"));
         },
         set_stage("Review"),
         [&](FakeYouTrack& s) { return std::vector<std::string>{post("STG-1"), kProjects, field_listing(s, "STG")}; },
         "Incompatible field type"},
        {"400, entries without a text name are passed over",
         [](FakeYouTrack& s) {
             // Neither entry has a string field name, so both are skipped and the third supplies
             // the type.
             serve_fields(s, json::parse(R"([{"$type":"EnumProjectCustomField"},{"$type":"X","field":{"name":7}},
                                             {"$type":"StateProjectCustomField","field":{"name":"Stage"}}])"));
         },
         set_stage("Review"),
         [&](FakeYouTrack& s) { return std::vector<std::string>{post("STG-1"), kProjects, field_listing(s, "STG"), post("STG-1")}; },
         ""},
        {"400, type exactly the suffix: second write with IssueCustomField, its error",
         [](FakeYouTrack& s) { serve_fields(s, json::parse(R"([{"$type":"ProjectCustomField","field":{"name":"Stage"}}])")); },
         set_stage("Review"),
         [&](FakeYouTrack& s) { return std::vector<std::string>{post("STG-1"), kProjects, field_listing(s, "STG"), post("STG-1")}; },
         R"(Incompatible field type \"IssueCustomField\")"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh world per row keeps faults and the request log separate.
        FakeYouTrack server(discovery_world());
        row.setup(server);
        Client client = client_for(server);
        std::string error;
        try {
            row.update(client);
        } catch (const api::ApiError& e) {
            // Every error here, the 404 and 500 included, is expected with kind Client.
            EXPECT_EQ(e.kind(), api::ApiError::Kind::Client);
            error = e.message();
        }
        std::vector<std::string> sent;
        // Every request counts, GETs included, so the discovery lookups are part of each expected
        // list.
        for (const auto& r : server.requests()) sent.push_back(r.method + " " + r.target);
        EXPECT_EQ(sent, row.requests(server));
        if (row.error.empty()) {
            EXPECT_EQ(error, "");
        } else {
            // A contained-text check, since messages also carry the server's URL and body.
            EXPECT_NE(error.find(row.error), std::string::npos) << error;
        }
        // Every injected fault must have been hit; in the 403 row the project list still succeeds
        // and the field listing is then requested, so that fault only hit the listing.
        EXPECT_TRUE(server.unused_faults().empty());
    }
}

// The two POSTs differ only in $type: the first carries the enum guess, the retry the state type
// read from the listing, and the retry's success leaves the store at Review.
TEST(FieldUpdates, RetryCarriesTheDiscoveredTypeAndItsSuccessDecides) {
    FakeYouTrack server(discovery_world());
    Client client = client_for(server);
    api::update_enum_field(client, "STG-1", "Stage", "Review");
    auto posts = server.requests_for("/api/issues/STG-1");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].body,
              R"({"customFields":[{"name":"Stage","$type":"SingleEnumIssueCustomField","value":{"name":"Review"}}]})");
    EXPECT_EQ(posts[1].body, R"({"customFields":[{"name":"Stage","$type":"StateIssueCustomField","value":{"name":"Review"}}]})");
    EXPECT_EQ(field_value(server, "STG-1", "Stage"), "Review");
}

TEST(FieldUpdates, SecondFailureReplacesTheFirst) {
    FakeYouTrack server(discovery_world());
    Client client = client_for(server);
    // Two faults queued on the same path answer the guess and then the retry, in that order.
    server.fault("POST", "/api/issues/STG-1", Fault::status_code(400, R"({"error":"first"})"));
    server.fault("POST", "/api/issues/STG-1", Fault::status_code(400, R"({"error":"second"})"));
    try {
        api::update_enum_field(client, "STG-1", "Stage", "Review");
        ADD_FAILURE() << "no error";
    } catch (const api::ApiError& e) {
        // The message is the HTTP status, base URL with full target, then the response body; it
        // holds the second body, so the retry's error replaces the first.
        EXPECT_EQ(e.message(), "HTTP 400 from " + server.base_url() +
                                   "/api/issues/STG-1?fields=idReadable,customFields(name,value(name)): {\"error\":\"second\"}");
    }
    // Only the two writes match this path prefix, so a failed retry is not tried again.
    EXPECT_EQ(server.requests_for("/api/issues/").size(), 2u);
    // Neither refused write changed the stored Stage.
    EXPECT_EQ(field_value(server, "STG-1", "Stage"), "Draft");
}

}  // namespace
