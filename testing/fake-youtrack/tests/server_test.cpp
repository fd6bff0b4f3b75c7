// The fake YouTrack server itself: answers shaped like the service's, recording, faults,
// connection counting.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "fake_youtrack/server.hpp"
#include "support.hpp"

namespace fake_youtrack {
namespace {

using testing::auth;
using testing::parse;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// client is declared after server, so server is constructed first and its port is known when
// client is built.
class FakeServerTest : public ::testing::Test {
protected:
    FakeYouTrack server{Fixture::basic()};
    httplib::Client client{"127.0.0.1", server.port()};

    // A failed exchange or a non-200 status is recorded as a non-fatal failure naming the target
    // and, for a bad status, the body.
    json get_json(const std::string& target) {
        auto res = client.Get(target, auth(server));
        EXPECT_TRUE(res) << target;
        EXPECT_EQ(res->status, 200) << target << " " << res->body;
        return parse(res);
    }
};

// "unknownField" is silently left out, and "reporter" asked for without subfields yields an object
// holding only its $type.
TEST_F(FakeServerTest, ProjectsByFieldsWithNestingAndTypeOnEveryObject) {
    // Key order is the service's choice, so compare as unordered JSON.
    nlohmann::json issue = get_json(
        "/api/issues/DEMO-1?fields=idReadable,summary,unknownField,"
        "customFields(name,value(login,fullName,presentation,name,minutes)),reporter");
    EXPECT_EQ(issue, nlohmann::json::parse(R"({
        "idReadable": "DEMO-1", "summary": "Login page crashes on empty password",
        "customFields": [
          {"name": "Priority", "value": {"name": "Major", "$type": "EnumBundleElement"}, "$type": "SingleEnumIssueCustomField"},
          {"name": "Type", "value": {"name": "Bug", "$type": "EnumBundleElement"}, "$type": "SingleEnumIssueCustomField"},
          {"name": "State", "value": {"name": "Open", "$type": "StateBundleElement"}, "$type": "StateIssueCustomField"},
          {"name": "Assignee", "value": {"login": "me", "fullName": "Me Myself", "$type": "User"},
           "$type": "SingleUserIssueCustomField"},
          {"name": "Estimation", "value": {"minutes": 120, "presentation": "2h", "$type": "PeriodValue"},
           "$type": "PeriodIssueCustomField"}],
        "reporter": {"$type": "User"},
        "$type": "Issue"})"));

    // Without fields: only id and $type. "$type" asked for explicitly keeps its place.
    json bare = get_json("/api/issues/DEMO-1");
    // Exactly two keys: the internal id and $type.
    EXPECT_EQ(bare.size(), 2u);
    EXPECT_EQ(bare["$type"], "Issue");
    EXPECT_TRUE(bare.contains("id"));
    json typed = get_json("/api/issues/DEMO-1?fields=$type,idReadable");
    // Compared as dumped text, since here the key order is part of what is checked.
    EXPECT_EQ(typed.dump(), R"({"$type":"Issue","idReadable":"DEMO-1"})");

    // Unbalanced parentheses are a bad request, with the service's error shape.
    auto res = client.Get("/api/issues/DEMO-1?fields=customFields(name", auth(server));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_EQ(parse(res)["error"], "bad_request");
}

// 130 issues give these numbers. No $top gives the cap of 42. $skip=100 leaves 30. The
// percent-encoded %24top/%24skip are honoured and give 130-125=5. $skip=120 under the cap leaves
// 10. $top=-1 lifts the cap to all 130, and $top=0 gives none.
TEST(FakeServerPaging, CapsUnlimitedReadsAt42AndHonoursTopAndSkip) {
    Fixture f;
    generate_issues(f, 130);
    f.me("jdoe");
    FakeYouTrack server(f);
    httplib::Client client("127.0.0.1", server.port());
    struct Case {
        std::string query;
        std::size_t expected;
    };
    for (const Case& c : std::vector<Case>{{"", 42},
                                           {"&$top=100", 100},
                                           {"&$top=100&$skip=100", 30},
                                           {"&%24top=10&%24skip=125", 5},
                                           {"&$skip=120", 10},
                                           {"&$top=-1", 130},
                                           {"&$top=0", 0}}) {
        auto res = client.Get("/api/issues?fields=idReadable" + c.query, auth(server));
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200) << c.query;
        EXPECT_EQ(parse(res).size(), c.expected) << c.query;
    }
    // Pages are consecutive and disjoint.
    auto first = parse(client.Get("/api/issues?fields=idReadable&$top=100&$skip=0", auth(server)));
    auto second = parse(client.Get("/api/issues?fields=idReadable&$top=100&$skip=100", auth(server)));
    // Checks only the boundary: the last id of the first page differs from the first of the
    // second.
    EXPECT_NE(first.back()["idReadable"], second.front()["idReadable"]);
    // A non-numeric $top is refused with 400, not ignored.
    auto bad = client.Get("/api/issues?$top=ten", auth(server));
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
}

// Unknown entities name the id they were given, while an unknown route gets the generic text. A
// missing token and a wrong one get different descriptions. The header name and the "bearer"
// scheme are case-insensitive, so the lowercase case gets past authentication to the 404. A token
// without the Bearer scheme is invalid.
TEST_F(FakeServerTest, ErrorsHaveTheServiceShape) {
    struct Case {
        std::string target;
        httplib::Headers headers;
        int status;
        std::string error;
        std::string description;
    };
    std::vector<Case> cases = {
        {"/api/issues/NOPE-7?fields=id", auth(server), 404, "Not Found", "Entity with id NOPE-7 not found"},
        {"/api/agiles/9-9/sprints", auth(server), 404, "Not Found", "Entity with id 9-9 not found"},
        {"/api/users/nobody", auth(server), 404, "Not Found", "Entity with id nobody not found"},
        {"/api/no/such/thing", auth(server), 404, "Not Found", "HTTP 404 Not Found"},
        {"/api/users/me", {}, 401, "Unauthorized", "You are not logged in."},
        {"/api/users/me", {{"Authorization", "Bearer perm:wrong"}}, 401, "Unauthorized", "Invalid token."},
        {"/api/issues/NOPE-7", {{"authorization", "bearer " + server.token()}}, 404, "Not Found", "Entity with id NOPE-7 not found"},
        {"/api/issues/NOPE-7", {{"Authorization", server.token()}}, 401, "Unauthorized", "Invalid token."},
    };
    for (const auto& c : cases) {
        auto res = client.Get(c.target, c.headers);
        ASSERT_TRUE(res) << c.target;
        EXPECT_EQ(res->status, c.status) << c.target;
        EXPECT_THAT(res->get_header_value("Content-Type"), HasSubstr("application/json")) << c.target;
        EXPECT_EQ(parse(res), (json{{"error", c.error}, {"error_description", c.description}})) << c.target;
    }
}

TEST_F(FakeServerTest, StatusSequenceIsConsumedInOrderThenServesNormally) {
    server.faults("GET", "/api/users/me",
                  {Fault::status_code(503), Fault::status_code(502, "<html>bad gateway</html>")});
    server.fault("*", "/api/agiles/*", Fault::status_code(500, ""));

    auto first = client.Get("/api/users/me?fields=login", auth(server));
    auto second = client.Get("/api/users/me?fields=login", auth(server));
    auto third = client.Get("/api/users/me?fields=login", auth(server));
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->status, 503);
    EXPECT_EQ(parse(first)["error"], "Service Unavailable");
    EXPECT_EQ(second->status, 502);
    EXPECT_EQ(second->body, "<html>bad gateway</html>");
    EXPECT_EQ(third->status, 200);
    EXPECT_EQ(third->body, R"({"login":"me","$type":"Me"})");

    // The prefix fault is still waiting. The token is checked first: a request without it
    // gets 401 and leaves the fault for the next one.
    EXPECT_THAT(server.unused_faults(), ElementsAre("* /api/agiles/*"));
    // Both a missing and a wrong token are refused before any fault is consulted.
    for (const httplib::Headers& wrong : {httplib::Headers{}, httplib::Headers{{"Authorization", "Bearer perm:wrong"}}}) {
        auto refused = client.Get("/api/agiles/124-0/sprints", wrong);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 401);
        EXPECT_EQ(parse(refused)["error"], "Unauthorized");
    }
    EXPECT_THAT(server.unused_faults(), ElementsAre("* /api/agiles/*"));
    auto agile = client.Get("/api/agiles/124-0/sprints", auth(server));
    ASSERT_TRUE(agile);
    EXPECT_EQ(agile->status, 500);
    EXPECT_EQ(agile->body, "");
    EXPECT_TRUE(server.unused_faults().empty());
    // Six requests: three to /api/users/me, the two refused ones and the agile one, so refused
    // requests are recorded too.
    EXPECT_EQ(server.requests().size(), 6u);
}

// The GET fault is used by the request, so the failure reported when the scoped server is
// destroyed must name the unused POST fault.
TEST(FakeServerFaults, UnusedFaultsFailTheTestWhenTheServerGoes) {
    EXPECT_NONFATAL_FAILURE(
        {
            FakeYouTrack server(Fixture::basic());
            server.fault("GET", "/api/issues", Fault::status_code(503));
            server.fault("POST", "/api/commands", Fault::status_code(500));
            httplib::Client client("127.0.0.1", server.port());
            ASSERT_TRUE(client.Get("/api/issues", auth(server)));
        },
        "POST /api/commands");
    // A test that means to leave faults unused says so.
    FakeYouTrack server(Fixture::basic());
    server.fault("GET", "/api/issues", Fault::status_code(503));
    server.clear_faults();
    EXPECT_TRUE(server.unused_faults().empty());
}

// The content type is checked before faults, so none of the refused posts uses up the scripted
// 503. "application/jsonl" is refused, so the type must match exactly, not as a prefix.
TEST_F(FakeServerTest, JsonBodiesMustSayTheyAreJson) {
    const std::string command = R"({"query":"Board {Demo Board} {Sprint 1}","issues":[{"idReadable":"DEMO-2"}]})";
    // A fault scripted for the route does not hide the missing type, and stays for later.
    server.fault("POST", "/api/commands", Fault::status_code(503));
    for (const char* type : {"text/plain", "application/x-www-form-urlencoded", "application/jsonl"}) {
        auto res = client.Post("/api/commands", auth(server), command, type);
        ASSERT_TRUE(res) << type;
        EXPECT_EQ(res->status, 415) << type;
        EXPECT_EQ(parse(res), (json{{"error", "Unsupported Media Type"}, {"error_description", "HTTP 415 Unsupported Media Type"}}))
            << type;
    }
    // Sent by hand so the request carries no Content-Type header at all; "perm:test-token" is the
    // token the basic server answers to, as the recorded header below shows.
    auto untyped = testing::raw_exchange(server.port(),
                                         "POST /api/commands HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer perm:test-token\r\n"
                                         "Content-Length: " + std::to_string(command.size()) +
                                             "\r\nConnection: close\r\n\r\n" + command);
    EXPECT_THAT(untyped, HasSubstr("HTTP/1.1 415"));
    EXPECT_THAT(server.unused_faults(), ElementsAre("POST /api/commands"));
    // Refused posts are recorded as requests but not as commands.
    EXPECT_TRUE(server.commands().empty());

    // The first well-typed post uses up the fault. Later posts succeed with the type in any case,
    // with parameters, and with a space before ';'.
    EXPECT_EQ(client.Post("/api/commands", auth(server), command, "application/json")->status, 503);
    for (const char* type : {"application/json", "Application/JSON; charset=UTF-8", "application/json ;charset=utf-8"}) {
        auto res = client.Post("/api/commands", auth(server), command, type);
        ASSERT_TRUE(res) << type;
        EXPECT_EQ(res->status, 200) << type << " " << res->body;
    }
}

// URL encoding is turned off so the target goes out byte for byte. The recorded target stays raw,
// query() returns decoded values (%3A, %20, %23), header lookups ignore case, and an absent header
// gives nullopt.
TEST_F(FakeServerTest, RecordsRawTargetHeadersAndBodies) {
    const std::string target = "/api/issues?fields=idReadable,customFields(name)&query=for%3Ame%20%23Unresolved&$top=5";
    client.set_url_encode(false);
    ASSERT_TRUE(client.Get(target, {{"Authorization", "Bearer " + server.token()}, {"X-Trace", "abc"}}));
    ASSERT_TRUE(client.Post("/api/commands", {{"Authorization", "Bearer " + server.token()}},
                            R"({"query":"Board {Demo Board} {Sprint 1}","issues":[{"idReadable":"DEMO-2"}]})",
                            "application/json"));

    auto all = server.requests();
    ASSERT_EQ(all.size(), 2u);
    const auto& get = all[0];
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.target, target);
    EXPECT_EQ(get.path, "/api/issues");
    EXPECT_EQ(get.query("query"), "for:me #Unresolved");
    EXPECT_EQ(get.query("$top"), "5");
    EXPECT_EQ(get.header("x-trace"), "abc");
    EXPECT_EQ(get.header("AUTHORIZATION"), "Bearer perm:test-token");
    EXPECT_EQ(get.header("Content-Type"), std::nullopt);
    const auto& post = all[1];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(json::parse(post.body)["query"], "Board {Demo Board} {Sprint 1}");
    EXPECT_EQ(post.header("content-type"), "application/json");

    EXPECT_EQ(server.requests_for("/api/commands").size(), 1u);
    // A prefix ending in '?' selects only the listing, which shows matching is done on the target
    // text including its query.
    EXPECT_EQ(server.requests_for("/api/issues?").size(), 1u);
    server.clear_requests();
    EXPECT_TRUE(server.requests().empty());
}

// The "%2D" in DEMO%2D1 decodes to '-', so the encoded id reaches DEMO-1.
TEST_F(FakeServerTest, DecodesPathSegmentsOneByOne) {
    // "%2F" stays inside its segment, so a login with a slash is one user id: 404, not a
    // different route.
    auto raw = testing::raw_exchange(server.port(),
                                     "GET /api/users/a%20b%2Fc?fields=login HTTP/1.1\r\nHost: x\r\n"
                                     "Authorization: Bearer perm:test-token\r\nConnection: close\r\n\r\n");
    EXPECT_THAT(raw, HasSubstr("HTTP/1.1 404"));
    EXPECT_THAT(raw, HasSubstr("Entity with id a b/c not found"));
    auto recorded = server.requests().at(0);
    EXPECT_EQ(recorded.target, "/api/users/a%20b%2Fc?fields=login");
    EXPECT_THAT(recorded.segments, ElementsAre("api", "users", "a b/c"));
    // Encoded issue ids reach the issue.
    EXPECT_EQ(get_json("/api/issues/DEMO%2D1?fields=idReadable")["idReadable"], "DEMO-1");
}

// Twenty-five keep-alive requests share one connection and therefore one client port. The second
// client closes after each request, adding two connections for a total of 3.
TEST_F(FakeServerTest, KeepAliveClientUsesOneConnection) {
    client.set_keep_alive(true);
    for (int i = 0; i < 25; ++i) {
        auto res = client.Get("/api/users/me?fields=login", auth(server));
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
    }
    EXPECT_EQ(server.connections(), 1u);
    std::set<int> ports;
    for (const auto& r : server.requests()) ports.insert(r.remote_port);
    EXPECT_EQ(ports.size(), 1u);

    httplib::Client other("127.0.0.1", server.port());  // closes after each request
    ASSERT_TRUE(other.Get("/api/users/me", auth(server)));
    ASSERT_TRUE(other.Get("/api/users/me", auth(server)));
    EXPECT_EQ(server.connections(), 3u);
}

// The truncated fault announces 4096 bytes but sends only the fragment, so the raw answer ends
// right after it. set_read_timeout(0, 100000) is 100 ms, well under the 400 ms delay, so the
// request fails. The delay is used up, and the next request is served normally.
TEST_F(FakeServerTest, CutShortBodyDelayRedirectAndHtmlFaults) {
    // A 200 and a 503 whose bodies stop short of their Content-Length, then a closed connection.
    for (int status : {200, 503}) {
        server.fault("GET", "/api/issues", Fault::truncated(status, R"([{"idRead)", 4096));
        auto raw = testing::raw_exchange(server.port(),
                                         "GET /api/issues HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer perm:test-token\r\n\r\n");
        EXPECT_THAT(raw, HasSubstr("HTTP/1.1 " + std::to_string(status)));
        EXPECT_THAT(raw, HasSubstr("Content-Length: 4096"));
        EXPECT_TRUE(raw.ends_with("\r\n\r\n[{\"idRead")) << raw;
    }

    // A delay past the client's timeout.
    server.fault("GET", "/api/users/me", Fault::delayed(400ms));
    httplib::Client impatient("127.0.0.1", server.port());
    impatient.set_read_timeout(0, 100000);
    auto slow = impatient.Get("/api/users/me", auth(server));
    EXPECT_FALSE(slow);
    // Normal serving afterwards.
    EXPECT_EQ(get_json("/api/users/me?fields=login")["login"], "me");

    // A redirect to a second origin, which sees what the client sends there.
    FakeYouTrack second(Fixture::basic());
    // The first client does not follow redirects, so it sees the 302 itself. That use consumes the
    // fault, which is scripted again for the client that follows. Exactly one request reaching the
    // second server shows the redirect was followed.
    server.fault("GET", "/api/files/*", Fault::redirect(second.base_url() + "/api/users/me?fields=login"));
    auto redirected = client.Get("/api/files/8-0?sign=x", auth(server));
    ASSERT_TRUE(redirected);
    EXPECT_EQ(redirected->status, 302);
    EXPECT_EQ(redirected->get_header_value("Location"), second.base_url() + "/api/users/me?fields=login");
    httplib::Client follower("127.0.0.1", server.port());
    follower.set_follow_location(true);
    server.fault("GET", "/api/files/*", Fault::redirect(second.base_url() + "/api/users/me?fields=login"));
    auto followed = follower.Get("/api/files/8-0", auth(server));
    ASSERT_TRUE(followed);
    EXPECT_EQ(second.requests().size(), 1u);
    EXPECT_EQ(second.requests()[0].target, "/api/users/me?fields=login");

    // Raw headers go out byte for byte, even ones a client must reject.
    server.fault("GET", "/api/files/*", Fault::raw(200, {{"Content-Type", "text/plain; name=\xE9t\xE9"}}, "bytes"));
    auto raw = testing::raw_exchange(server.port(), "GET /api/files/8-0 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_THAT(raw, HasSubstr("Content-Type: text/plain; name=\xE9t\xE9\r\n"));
    EXPECT_TRUE(raw.ends_with("\r\n\r\nbytes")) << raw;

    // A web page where a file was expected.
    server.fault("GET", "/api/files/*", Fault::html());
    auto page = client.Get("/api/files/8-0", auth(server));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_THAT(page->get_header_value("Content-Type"), HasSubstr("text/html"));
    EXPECT_TRUE(page->body.starts_with("<!doctype html>"));
}

// The arrival callback runs on the request before the answer is built. Its store change through
// with_store therefore shows up in that same answer. A second request neither calls it nor sees
// another change beyond the stored summary.
TEST_F(FakeServerTest, ArrivalFaultActsBeforeTheAnswer) {
    std::vector<std::string> seen;
    server.fault("GET", "/api/issues/DEMO-1", Fault::arrival([&](const RecordedRequest& r) {
                     seen.push_back(r.target);
                     server.with_store([](Store& s) { s.issues[*s.find_issue("DEMO-1")].data["summary"] = "Changed"; });
                 }));
    EXPECT_EQ(get_json("/api/issues/DEMO-1?fields=summary")["summary"], "Changed");
    EXPECT_EQ(seen, std::vector<std::string>{"/api/issues/DEMO-1?fields=summary"});
    get_json("/api/issues/DEMO-1?fields=summary");
    EXPECT_EQ(seen.size(), 1u) << "the fault is used once";
}

// With a one-hour keep-alive and a one-hour delay, a stop that waited for either would hang. The
// loop waits until the delayed request is recorded, so stop() happens while the delay is pending.
// Afterwards a new connection fails with a connection error, and a second stop() is harmless.
TEST(FakeServerLifecycle, StopClosesIdleConnectionsAndRefusesNewOnes) {
    // Neither an idle keep-alive connection nor a pending delay may hold the stop: either would
    // keep this test waiting for an hour.
    FakeYouTrack server(Fixture::basic(), ServerOptions{.keep_alive_timeout = std::chrono::hours(1)});
    httplib::Client client("127.0.0.1", server.port());
    client.set_keep_alive(true);
    ASSERT_TRUE(client.Get("/api/users/me", auth(server)));
    server.fault("GET", "/api/agiles", Fault::delayed(std::chrono::hours(1)));
    std::optional<int> delayed_status;
    std::thread waiting([&] {
        httplib::Client other("127.0.0.1", server.port());
        if (auto res = other.Get("/api/agiles", auth(server))) delayed_status = res->status;
    });
    while (server.requests_for("/api/agiles").empty()) std::this_thread::yield();

    server.stop();
    waiting.join();
    // Cut short: a 503, or the connection closed before any answer.
    EXPECT_EQ(delayed_status.value_or(503), 503) << "the delayed request was served after all";
    httplib::Client late("127.0.0.1", server.port());
    auto res = late.Get("/api/users/me", auth(server));
    EXPECT_FALSE(res);
    EXPECT_EQ(res.error(), httplib::Error::Connection);
    server.stop();  // idempotent
}

// One command moves both issues, one named by readable id and one by internal id "2-0", into
// Sprint 1 and out of Sprint 2. The comment is posted as the current user. The recorded command
// lists both as readable ids in request order.
TEST_F(FakeServerTest, CommandsMoveIssuesBetweenSprintsAndAreRecorded) {
    auto sprints_of = [&](const std::string& id) {
        std::vector<std::string> names;
        for (const auto& s : get_json("/api/issues/" + id + "/sprints?fields=id,name")) names.push_back(s["name"]);
        return names;
    };
    EXPECT_THAT(sprints_of("DEMO-2"), ElementsAre("Sprint 2"));
    auto res = client.Post("/api/commands", auth(server),
                           R"({"query":"Board {Demo Board} {Sprint 1}","issues":[{"idReadable":"DEMO-2"},{"id":"2-0"}],
                               "comment":"moving"})",
                           "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, "");
    EXPECT_THAT(sprints_of("DEMO-2"), ElementsAre("Sprint 1"));
    EXPECT_THAT(sprints_of("DEMO-1"), ElementsAre("Sprint 1"));
    auto comments = get_json("/api/issues/DEMO-2/comments?fields=text,author(login)");
    EXPECT_EQ(comments.back(), json::parse(R"({"text":"moving","author":{"login":"me","$type":"User"},"$type":"IssueComment"})"));

    auto commands = server.commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].query, "Board {Demo Board} {Sprint 1}");
    EXPECT_THAT(commands[0].issues, ElementsAre("DEMO-2", "DEMO-1"));
    EXPECT_TRUE(commands[0].applied);

    // Field commands; one this fake does not understand is refused.
    ASSERT_EQ(client.Post("/api/commands", auth(server), R"({"query":"State Fixed","issues":[{"idReadable":"DEMO-2"}]})",
                          "application/json")->status, 200);
    // "State Fixed" sets resolved to a non-null value.
    EXPECT_FALSE(get_json("/api/issues/DEMO-2?fields=resolved")["resolved"].is_null());

    struct Bad {
        std::string body;
        int status;
    };
    // An unknown board or sprint gives 400 and an unknown issue gives 404. A command word the fake
    // does not understand gives 400, even beside one it does. A missing query or a body that is
    // not JSON also gives 400. Every refusal carries error_description.
    for (const auto& b : std::vector<Bad>{{R"({"query":"Board {Nope} {Sprint 1}","issues":[{"idReadable":"DEMO-2"}]})", 400},
                                          {R"({"query":"Board {Demo Board} {Sprint 9}","issues":[{"idReadable":"DEMO-2"}]})", 400},
                                          {R"({"query":"State Fixed","issues":[{"idReadable":"NOPE-1"}]})", 404},
                                          {R"({"query":"vote","issues":[{"idReadable":"DEMO-2"}]})", 400},
                                          {R"({"query":"State Fixed vote","issues":[{"idReadable":"DEMO-2"},{"idReadable":"DEMO-1"}]})", 400},
                                          {R"({"issues":[{"idReadable":"DEMO-1"}]})", 400},
                                          {R"(not json)", 400}}) {
        auto bad = client.Post("/api/commands", auth(server), b.body, "application/json");
        ASSERT_TRUE(bad);
        EXPECT_EQ(bad->status, b.status) << b.body;
        EXPECT_TRUE(parse(bad).contains("error_description")) << b.body;
    }
}

// A new sprint without start gets a null start and is not current. A later post to the sprint's
// own path updates only the keys given. The listing then holds three sprints with Sprint 2 still
// current. A blank name, a duplicate name and a missing name are each refused with 400.
TEST_F(FakeServerTest, CreatesAndUpdatesSprints) {
    auto board = get_json("/api/agiles?fields=id,name")[0];
    EXPECT_EQ(board["name"], "Demo Board");
    const std::string path = "/api/agiles/" + board["id"].get<std::string>() + "/sprints";
    auto created = client.Post(path + "?fields=id,name,isCurrent,start,finish,archived", auth(server),
                               R"({"name":"Sprint 3","finish":1766000000000})", "application/json");
    ASSERT_TRUE(created);
    ASSERT_EQ(created->status, 200) << created->body;
    json sprint = parse(created);
    EXPECT_EQ(sprint["name"], "Sprint 3");
    EXPECT_EQ(sprint["start"], nullptr);
    EXPECT_EQ(sprint["finish"], 1766000000000);
    EXPECT_EQ(sprint["isCurrent"], false);

    auto updated = client.Post(path + "/" + sprint["id"].get<std::string>() + "?fields=name,start", auth(server),
                               R"({"start":1765000000000})", "application/json");
    ASSERT_TRUE(updated);
    EXPECT_EQ(parse(updated), json::parse(R"({"name":"Sprint 3","start":1765000000000,"$type":"Sprint"})"));

    auto list = get_json(path + "?fields=name,isCurrent&$top=100&$skip=0");
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1], json::parse(R"({"name":"Sprint 2","isCurrent":true,"$type":"Sprint"})"));

    for (const char* body : {R"({"name":"  "})", R"({"name":"Sprint 1"})", R"({})"}) {
        auto bad = client.Post(path, auth(server), body, "application/json");
        ASSERT_TRUE(bad);
        EXPECT_EQ(bad->status, 400) << body;
    }
}

}  // namespace
}  // namespace fake_youtrack
