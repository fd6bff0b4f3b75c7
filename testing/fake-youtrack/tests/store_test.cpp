// The data side of the fake server: fixtures, searches, value shapes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
// On Windows the POSIX name getpid maps to _getpid, so the temporary directory name below builds
// on both platforms.
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <fstream>

#include <httplib.h>

#include "fake_youtrack/query.hpp"
#include "fake_youtrack/server.hpp"
#include "fake_youtrack/store.hpp"

namespace fake_youtrack {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Four issues over two projects and one board. DEMO-1 and DEMO-3 are bugs assigned to "me" in
// Sprint 5, and only DEMO-1 is open. DEMO-2 is alice's in-progress feature in Sprint 6. OPS-1 is
// an unassigned task outside any sprint, with "crash" only in its description.
Fixture search_world() {
    Fixture f;
    f.user("alice", "Alice Archer").user("bob", "Bob Baker");
    f.project("DEMO", "Demo Project").project("OPS", "Operations");
    // Both projects share this one board, so a sprint query could match issues from either
    // project.
    f.board("Main Board", {"DEMO", "OPS"}).sprint("Sprint 5", {}, {}, true).sprint("Sprint 6");
    f.issue("DEMO", "Login page crashes").type("Bug").state("Open").assignee("me").in_sprint("Main Board", "Sprint 5");
    f.issue("DEMO", "Export as CSV").type("Feature").state("In Progress").assignee("alice").in_sprint("Main Board", "Sprint 6");
    f.issue("DEMO", "Old crash report").type("Bug").state("Fixed").assignee("me").in_sprint("Main Board", "Sprint 5");
    f.issue("OPS", "Rotate certificates").type("Task").state("Submitted").unassigned().description("The TLS crash cert.");
    return f;
}

// store.search returns positions in store.issues. This maps them, in the order returned, to
// readable ids so cases can be compared by id.
std::vector<std::string> ids(Store& store, std::string_view query) {
    std::vector<std::string> out;
    for (auto i : store.search(query)) out.push_back(store.issues[i].data["idReadable"].get<std::string>());
    return out;
}

TEST(FakeStoreSearch, UnderstandsTheQueriesTheClientSends) {
    Store store(search_world());
    struct Case {
        std::string query;
        std::vector<std::string> expected;
    };
    // ElementsAreArray checks order, so each list is in result order. "#Resolved" holds only
    // DEMO-3 because Fixed is the one resolved state among these issues. "crash" finds OPS-1
    // through its description. "for:  Alice", "in: demo" and "demo-2" show that values match
    // regardless of case and extra spaces. Every issue matches "Priority: Normal", and neither
    // sort clause reorders the results.
    std::vector<Case> cases = {
        {"", {"DEMO-1", "DEMO-2", "DEMO-3", "OPS-1"}},
        {"#Unresolved for:me", {"DEMO-1"}},
        {"for:me", {"DEMO-1", "DEMO-3"}},
        {"#Unresolved for: alice", {"DEMO-2"}},
        {"for:  Alice", {"DEMO-2"}},
        {"assignee: unassigned", {"OPS-1"}},
        {"#Unresolved assignee: unassigned Type: Task", {"OPS-1"}},
        {"Type: Bug", {"DEMO-1", "DEMO-3"}},
        {"#Resolved", {"DEMO-3"}},
        {"State: {In Progress}", {"DEMO-2"}},
        {"#Unresolved for:me Board Main Board: {Sprint 5}", {"DEMO-1"}},
        {"Board Main Board: {Sprint 6}", {"DEMO-2"}},
        {"Board Main Board: {Sprint 9}", {}},
        {"Board Other: {Sprint 5}", {}},
        {"project: OPS", {"OPS-1"}},
        {"in: demo #Unresolved", {"DEMO-1", "DEMO-2"}},
        {"#OPS", {"OPS-1"}},
        {"crash", {"DEMO-1", "DEMO-3", "OPS-1"}},
        {"crash project: DEMO #Unresolved", {"DEMO-1"}},
        {"demo-2", {"DEMO-2"}},
        {"Priority: Normal sort by: created", {"DEMO-1", "DEMO-2", "DEMO-3", "OPS-1"}},  // the order is the fake's
        {"#Unresolved sort by: updated desc, Priority asc", {"DEMO-1", "DEMO-2", "OPS-1"}},
    };
    // One Store serves every case, so no result may depend on an earlier search. Each failure
    // prints its query.
    for (const auto& c : cases) EXPECT_THAT(ids(store, c.query), ElementsAreArray(c.expected)) << c.query;

    // The cache follows changes.
    EXPECT_THAT(ids(store, "Board Main Board: {Sprint 6}"), ElementsAreArray({"DEMO-2"}));
    // Moving DEMO-1 from Sprint 5 to Sprint 6 on board 0 must refresh both sprint lookups. Stale
    // answers would be {"DEMO-2"} and {"DEMO-1", "DEMO-3"}.
    store.move_to_sprint(*store.find_issue("DEMO-1"), *store.find_sprint(0, "Sprint 6"));
    EXPECT_THAT(ids(store, "Board Main Board: {Sprint 6}"), ElementsAreArray({"DEMO-1", "DEMO-2"}));
    EXPECT_THAT(ids(store, "Board Main Board: {Sprint 5}"), ElementsAreArray({"DEMO-3"}));
}

TEST(FakeStoreSearch, QueryParameterIsPercentDecodedByTheServer) {
    FakeYouTrack server(search_world());
    httplib::Client client("127.0.0.1", server.port());
    // This turns off httplib's own encoding, so the hand-encoded target reaches the server as
    // written and only the server decodes it.
    client.set_url_encode(false);
    // The encoded query is the Sprint 5 case from the table above, so it must give the same single
    // issue.
    auto res = client.Get("/api/issues?fields=idReadable&query=%23Unresolved%20for%3Ame%20Board%20Main%20Board%3A%20%7BSprint%205%7D",
                          {{"Authorization", "Bearer " + server.token()}});
    ASSERT_TRUE(res);
    // Only the requested field comes back, together with a "$type" tag.
    EXPECT_EQ(res->body, R"([{"idReadable":"DEMO-1","$type":"Issue"}])");
}

TEST(FakeStoreSearch, RefusesAttributesItCannotEvaluate) {
    // A misspelt or unsupported filter would otherwise match every issue and let a wrong
    // query pass a test.
    Store store(search_world());
    // Each query holds one attribute the parser does not know, either a misspelling or a date
    // attribute. search throws QueryError rather than ignoring it, even when the rest of the query
    // is valid.
    for (const char* query : {"Stat: Open", "#Unresolved asignee: me", "updated: Today", "created: {last week} for: me"}) {
        EXPECT_THROW(store.search(query), QueryError) << query;
    }
    FakeYouTrack server(search_world());
    httplib::Client client("127.0.0.1", server.port());
    // Over HTTP the same refusal becomes a 400 with bad_request, for the issue search and the
    // article search alike.
    for (const std::string target : {"/api/issues?fields=idReadable&query=Typ%3A%20Bug",
                                     "/api/articles?fields=idReadable&query=author%3A%20me"}) {
        auto res = client.Get(target, {{"Authorization", "Bearer " + server.token()}});
        ASSERT_TRUE(res) << target;
        EXPECT_EQ(res->status, 400) << target;
        auto body = json::parse(res->body);
        EXPECT_EQ(body["error"], "bad_request") << target;
        EXPECT_THAT(body["error_description"].get<std::string>(), HasSubstr("Unknown search attribute")) << target;
    }
}

TEST(FakeStoreValues, IssuesCarryRealisticCustomFieldShapes) {
    Fixture f;
    f.user("alice");
    f.project("DEMO");
    // With 480-minute days, 600 minutes is 480 + 120, so the presentation reads "1d 2h".
    f.issue("DEMO", "x").estimation(600).assignee("alice");
    f.issue("DEMO", "y").state("Won't fix");
    Store store(f);
    const auto& fields = store.issues[0].data["customFields"];
    // This returns a null json when no field has that name, which makes the expectations below
    // fail.
    auto field = [&](const char* name) {
        for (const auto& cf : fields) {
            if (cf["name"] == name) return cf;
        }
        return json();
    };
    EXPECT_EQ(field("Estimation")["$type"], "PeriodIssueCustomField");
    EXPECT_EQ(field("Estimation")["value"]["minutes"], 600);
    EXPECT_EQ(field("Estimation")["value"]["presentation"], "1d 2h");
    EXPECT_EQ(field("Assignee")["value"]["login"], "alice");
    EXPECT_EQ(field("Assignee")["value"]["$type"], "User");
    EXPECT_EQ(field("State")["value"]["name"], "Submitted");  // the service's default state
    EXPECT_EQ(field("State")["value"]["isResolved"], false);
    EXPECT_TRUE(store.issues[0].data["resolved"].is_null());
    // A resolved state resolves the issue.
    EXPECT_FALSE(store.issues[1].data["resolved"].is_null());

    // A day is 480 minutes and a week is 2400 (five such days). The last case splits into 2400 +
    // 480 + 60 + 30. Units print largest first and units at zero are left out, so 60 gives "1h",
    // not "1h 0m".
    for (auto [minutes, text] : std::vector<std::pair<int, std::string>>{
             {0, "0m"}, {45, "45m"}, {60, "1h"}, {480, "1d"}, {2400, "1w"}, {2400 + 480 + 90, "1w 1d 1h 30m"}}) {
        EXPECT_EQ(period_presentation(minutes), text);
    }
}

TEST(FakeFixture, SampleDataIsARealisticWorld) {
    Store store(Fixture::sample());
    EXPECT_EQ(store.token(), "perm:demo-token");
    EXPECT_EQ(store.projects.size(), 3u);
    EXPECT_GT(store.issues.size(), 100u);
    // The bools add in as 0 or 1, so each counter is the number of issues with that trait.
    std::size_t resolved = 0, with_comments = 0, with_work = 0, mine_open = 0;
    for (const auto& i : store.issues) {
        resolved += i.resolved;
        with_comments += !i.data["comments"].empty();
        with_work += !i.data["timeTracking"]["workItems"].empty();
        // This counts open issues assigned to store.me().
        mine_open += !i.resolved && i.assignee == store.me();
    }
    EXPECT_GT(resolved, 10u);
    EXPECT_GT(with_comments, 10u);
    EXPECT_GT(with_work, 10u);
    EXPECT_GT(mine_open, 10u);
    EXPECT_EQ(store.boards.size(), 3u);
    // Each of the three boards must have a current sprint holding at least one issue.
    for (const auto& b : store.boards) {
        ASSERT_TRUE(b.current) << b.data["name"];
        EXPECT_FALSE(store.sprints[*b.current].issues.empty()) << b.data["name"];
    }
}

TEST(FakeFixture, GeneratesTheSameIssuesForTheSameSeed) {
    Fixture a, b, c;
    generate_issues(a, 300, 7);
    generate_issues(b, 300, 7);
    generate_issues(c, 300, 8);
    // The same count and seed give identical documents. A different seed must change at least the
    // issues.
    EXPECT_EQ(a.document(), b.document());
    EXPECT_NE(a.document()["issues"], c.document()["issues"]);
    Store store(a);
    EXPECT_EQ(store.issues.size(), 300u);
    // Staying under 200 of 300 shows the default generation does not make every issue open and
    // assigned to me.
    EXPECT_LT(store.search("#Unresolved for:me").size(), 200u);

    Fixture bench;
    // With open_and_mine set, all 250 issues match "#Unresolved for:me", which gives a benchmark a
    // known result size.
    generate_issues(bench, 250, 1, /*open_and_mine=*/true);
    Store mine(bench);
    EXPECT_EQ(mine.search("#Unresolved for:me").size(), 250u);
}

TEST(FakeStoreValues, LinksAreListedFromBothEnds) {
    Fixture f;
    f.project("DEMO");
    // DEMO-1 links out to DEMO-2 by Depend. DEMO-3 links to DEMO-1 by Relates, so each link must
    // also show from its other end.
    f.issue("DEMO", "a").link("Depend", "OUTWARD", "DEMO-2");
    f.issue("DEMO", "b");
    f.issue("DEMO", "c").link("Relates", "BOTH", "DEMO-1");
    Store store(f);
    auto linked = [&](const char* issue, const char* type, const char* direction) {
        std::vector<std::string> out;
        for (const auto& g : store.issue_links(*store.find_issue(issue))) {
            if (g["linkType"]["name"] == type && g["direction"] == direction) {
                for (const auto& i : g["issues"]) out.push_back(i["idReadable"]);
            }
        }
        return out;
    };
    // Relates, Depend (out, in), Duplicate (out, in), Subtask (out, in): every group is listed.
    EXPECT_EQ(store.issue_links(0).size(), 7u);
    EXPECT_THAT(linked("DEMO-1", "Depend", "OUTWARD"), ElementsAreArray({"DEMO-2"}));
    // The outward Depend declared on DEMO-1 appears on DEMO-2 as an INWARD group.
    EXPECT_THAT(linked("DEMO-2", "Depend", "INWARD"), ElementsAreArray({"DEMO-1"}));
    // Relates is listed as BOTH on either end, so DEMO-1 sees DEMO-3 even though the link was
    // declared on DEMO-3.
    EXPECT_THAT(linked("DEMO-1", "Relates", "BOTH"), ElementsAreArray({"DEMO-3"}));
    EXPECT_TRUE(linked("DEMO-2", "Relates", "BOTH").empty());

    // Links are part of an issue only when asked for.
    json scratch;
    Fields with_links = parse_fields("idReadable,links(direction,issues(idReadable))");
    Fields without = parse_fields("idReadable");
    EXPECT_TRUE(store.issue_json(0, &with_links, scratch).contains("links"));
    EXPECT_FALSE(store.issue_json(0, &without, scratch).contains("links"));
}

TEST(FakeFixture, ReportsFixturesThatDoNotMakeSense) {
    struct Case {
        std::function<void(Fixture&)> change;
        std::string message;
    };
    std::vector<Case> cases = {
        {[](Fixture& f) { f.issue("DEMO", "x").assignee("ghost"); }, "unknown user 'ghost'"},
        {[](Fixture& f) { f.issue("NOPE", "x"); }, "unknown project 'NOPE'"},
        {[](Fixture& f) { f.issue("DEMO", "x").field("Colour", "red"); }, "has no field 'Colour'"},
        {[](Fixture& f) { f.issue("DEMO", "x").in_sprint("Nope", "S"); }, "unknown board 'Nope'"},
        {[](Fixture& f) { f.document()["me"] = "ghost"; }, "unknown user 'ghost'"},
    };
    // Each case starts from a fixture holding only project DEMO, so the one change is the only
    // fault. The Store constructor is where the fixture gets checked.
    for (const auto& c : cases) {
        Fixture f;
        f.project("DEMO");
        c.change(f);
        try {
            Store store(f);
            // This is reached only when construction did not throw.
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const FixtureError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }

    // The process id keeps concurrent test runs from sharing one directory.
    auto dir = std::filesystem::temp_directory_path() / ("fake-youtrack-fixture-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // This writes truncated JSON, so from_file must fail on a parse error as well as on a missing
    // file.
    std::ofstream(dir / "broken.json") << "{\"users\": [";
    EXPECT_THROW(Fixture::from_file(dir / "broken.json"), std::runtime_error);
    EXPECT_THROW(Fixture::from_file(dir / "missing.json"), std::runtime_error);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace fake_youtrack
