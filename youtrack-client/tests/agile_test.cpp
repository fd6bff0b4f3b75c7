// Boards, sprints and the current-sprint rule.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_youtrack/server.hpp"
#include "support.hpp"
#include "youtrack_client/agile.hpp"
#include "youtrack_client/sprint_resolution.hpp"

using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using youtrack_client::client::Client;
using youtrack_client::models::Sprint;
namespace api = youtrack_client::api;
namespace sr = youtrack_client::sprint_resolution;
using client_test::client_for;

namespace {

template <class F>
api::ApiError api_error_of(F&& f) {
    try {
        f();
    } catch (const api::ApiError& e) {
        return e;
    }
    ADD_FAILURE() << "expected an ApiError";
    return api::ApiError::invalid("none");
}

std::vector<std::string> targets(const FakeYouTrack& server) {
    // Each recorded request becomes "METHOD target", so a test can compare the whole sequence at
    // once.
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(r.method + " " + r.target);
    return out;
}

Fixture boards_with_sprints(int sprints_on_main) {
    // Builds three DEMO boards: "Main" with the given number of sprints, a second board also named
    // "Main" with one sprint, and "Empty". The duplicate name lets tests see which match a lookup
    // picks.
    Fixture f;
    f.project("DEMO");
    auto main = f.board("Main", {"DEMO"});
    for (int i = 1; i <= sprints_on_main; ++i) main.sprint("Sprint " + std::to_string(i));
    f.board("Main", {"DEMO"}).sprint("Second main board's sprint");
    f.board("Empty", {"DEMO"});
    return f;
}

TEST(Boards, ResolveTakesTheFirstExactNameAndPagesTheBoardList) {
    Fixture f = boards_with_sprints(1);
    // 3 + 120 + 1 = 124 boards, so "Last" lies past the first 100-record page.
    for (int i = 0; i < 120; ++i) f.board("Team " + std::to_string(i), {"DEMO"});
    f.board("Last", {"DEMO"});  // past the service's 42-record cap and past the first page
    FakeYouTrack server(f);
    Client client = client_for(server);

    auto board = api::resolve_board(client, "Main");
    // A single "Sprint 1" shows that the first "Main" was chosen and not the second.
    auto sprints = api::fetch_all_sprints(client, board.id);
    ASSERT_EQ(sprints.size(), 1u);
    EXPECT_EQ(sprints[0].name, "Sprint 1");

    // Only the lookup of "Last" stays recorded, which takes exactly two pages.
    server.clear_requests();
    EXPECT_EQ(api::resolve_board(client, "Last").name, "Last");
    EXPECT_EQ(targets(server), (std::vector<std::string>{"GET /api/agiles?fields=id,name&$top=100&$skip=0",
                                                         "GET /api/agiles?fields=id,name&$top=100&$skip=100"}));

    // Matching is exact: a different case, extra spaces or an unknown name all give BoardNotFound.
    for (const char* name : {"main", " Main", "Main ", "Nope"}) {
        auto e = api_error_of([&] { api::resolve_board(client, name); });
        EXPECT_EQ(e.kind(), api::ApiError::Kind::BoardNotFound) << name;
        EXPECT_EQ(e.message(), std::string("board '") + name + "' not found");
    }
}

TEST(Sprints, PagedByHundredWithArchivedFlag) {
    struct Case {
        int sprints;
        std::vector<int> skips;
    };
    // 250 sprints take three pages. Exactly 100 takes two, because a full page cannot show it was
    // the last. None still takes one read.
    for (const Case& c : {Case{250, {0, 100, 200}}, Case{100, {0, 100}}, Case{0, {0}}}) {
        Fixture f = boards_with_sprints(c.sprints);
        // Flags only the first sprint in the fixture, to check that the flag is decoded per
        // sprint.
        if (c.sprints > 0) f.document()["boards"][0]["sprints"][0]["archived"] = true;
        FakeYouTrack server(f);
        Client client = client_for(server);
        auto sprints = api::list_sprints(client, "Main");
        ASSERT_EQ(sprints.size(), static_cast<std::size_t>(c.sprints));
        if (c.sprints > 0) {
            EXPECT_TRUE(sprints[0].archived);
            EXPECT_FALSE(sprints[1].archived);
            EXPECT_EQ(sprints.back().name, "Sprint " + std::to_string(c.sprints));
        }
        // The trailing slash matches only per-board reads, which leaves out the board-list request
        // "/api/agiles?".
        auto reads = server.requests_for("/api/agiles/");
        ASSERT_EQ(reads.size(), c.skips.size()) << c.sprints;
        for (std::size_t i = 0; i < reads.size(); ++i) {
            EXPECT_TRUE(reads[i].target.ends_with(
                "/sprints?fields=id,name,isCurrent,start,finish,archived&$top=100&$skip=" + std::to_string(c.skips[i])))
                << reads[i].target;
        }
    }
}

TEST(Sprints, CreateAndUpdateBodies) {
    FakeYouTrack server(boards_with_sprints(2));
    Client client = client_for(server);
    const std::string board_id = api::resolve_board(client, "Main").id;

    struct Case {
        const char* what;
        std::function<Sprint()> call;
        std::string body;
    };
    // The bodies hold only the fields that were given. The name " S " is sent untrimmed, a start
    // before the epoch is sent as a negative number, and an empty new name is sent rather than
    // dropped.
    const std::vector<Case> cases = {
        {"create with a name only", [&] { return api::create_sprint(client, "Main", " S ", {}, {}); }, R"({"name":" S "})"},
        {"create with a finish",
         [&] { return api::create_sprint(client, "Main", "S2", {}, 1709683200000); },
         R"({"name":"S2","finish":1709683200000})"},
        {"update with a start before 1970",
         [&] { return api::update_sprint(client, "Main", "Sprint 1", {}, -86400000, {}); },
         R"({"start":-86400000})"},
        {"update with an empty new name",
         [&] { return api::update_sprint(client, "Main", "Sprint 2", std::string(), {}, {}); }, R"({"name":""})"},
    };
    for (const auto& c : cases) {
        server.clear_requests();
        (void)c.call();
        auto requests = server.requests();
        ASSERT_FALSE(requests.empty()) << c.what;
        // An update looks up the sprint with GETs first, so the write is the last request.
        const auto& post = requests.back();
        EXPECT_EQ(post.method, "POST") << c.what;
        EXPECT_EQ(post.body, c.body) << c.what;
        EXPECT_TRUE(post.target.starts_with("/api/agiles/" + board_id + "/sprints")) << post.target;
        EXPECT_TRUE(post.target.ends_with("?fields=id,name,isCurrent,start,finish,archived")) << post.target;
    }
    // The created sprint echoes the given start and finish.
    auto created = api::create_sprint(client, "Main", "Sprint 9", 1000, 2000);
    EXPECT_EQ(created.name, "Sprint 9");
    EXPECT_EQ(created.start, 1000);
    EXPECT_EQ(created.finish, 2000);
}

TEST(Sprints, RefusalsSendNothingOrNoWrite) {
    FakeYouTrack server(boards_with_sprints(2));
    Client client = client_for(server);

    // A blank name and an update with no fields are both refused before any request is sent.
    auto blank = api_error_of([&] { api::create_sprint(client, "Main", " \t ", {}, {}); });
    EXPECT_EQ(blank.message(), "sprint name is required");
    auto nothing = api_error_of([&] { api::update_sprint(client, "Main", "Sprint 1", {}, {}, {}); });
    EXPECT_EQ(nothing.message(), "nothing to update: pass at least one of --name, --start, --finish");
    EXPECT_TRUE(server.requests().empty());

    // Lookup is case-sensitive, so "sprint 1" is not found; reads happen, but nothing is written.
    auto missing = api_error_of([&] { api::update_sprint(client, "Main", "sprint 1", std::string("x"), {}, {}); });
    EXPECT_EQ(missing.kind(), api::ApiError::Kind::SprintNotFound);
    EXPECT_EQ(missing.message(), "sprint 'sprint 1' not found on board 'Main'");
    for (const auto& r : server.requests()) EXPECT_EQ(r.method, "GET");
}

TEST(Sprints, BuildBody) {
    // Absent fields are left out; present ones appear in the order name, start, finish.
    EXPECT_EQ(api::build_sprint_body({}, {}, {}).dump(), "{}");
    EXPECT_EQ(api::build_sprint_body("a", 1, 2).dump(), R"({"name":"a","start":1,"finish":2})");
}

// ---- current-sprint rule ------------------------------------------------------------------

Sprint sprint(std::string name, std::optional<std::int64_t> start = {}, std::optional<std::int64_t> finish = {},
              bool current = false, bool archived = false) {
    // The id is set to the name, so the rule table can state its expected sprint by name.
    Sprint s;
    s.id = name;
    s.name = std::move(name);
    s.start = start;
    s.finish = finish;
    s.is_current = current;
    s.archived = archived;
    return s;
}

TEST(CurrentSprint, RuleTable) {
    // The rules in precedence order: a single sprint is returned as it is. Otherwise the first
    // sprint flagged current wins, even when archived. Otherwise the first sprint whose start and
    // finish enclose now wins, both ends inclusive. Otherwise the sprint with the highest trailing
    // number wins.
    constexpr std::int64_t now = 1'700'000'000'000;
    struct Case {
        const char* what;
        std::vector<Sprint> sprints;
        std::int64_t now;
        std::string expected;  // id; empty for none
    };
    // A window needs a positive start, a finish and a start no later than the finish. For equal
    // numbers, a later finish wins, any finish beats none, and then the earlier sprint in the list
    // wins. Names without digits compare by finish. A number past the int64 range, or written with
    // non-ASCII digits, ranks -1; leading zeros are not counted toward the range.
    const std::vector<Case> cases = {
        {"empty list", {}, now, ""},
        {"one sprint, whatever it is", {sprint("x", 5, 6)}, now, "x"},
        {"first flagged wins over a later flagged one whose dates enclose now",
         {sprint("a", 1, 2, true), sprint("b", now - 1, now + 1, true)}, now, "a"},
        {"flag beats the window wherever it stands",
         {sprint("window", now - 1, now + 1), sprint("flagged", {}, {}, true)}, now, "flagged"},
        {"archived sprint flagged current", {sprint("Sprint 9"), sprint("old", 1, 2, true, true)}, now, "old"},
        {"window: first enclosing", {sprint("Sprint 99", 1, 2), sprint("in", now - 10, now + 10), sprint("in2", now - 5, now + 5)}, now, "in"},
        {"window: start equal to now", {sprint("Sprint 99"), sprint("edge", now, now + 10)}, now, "edge"},
        {"window: finish equal to now", {sprint("Sprint 99"), sprint("edge", now - 10, now)}, now, "edge"},
        {"window: start 0 never matches", {sprint("zero", 0, now + 10), sprint("Sprint 1")}, now, "Sprint 1"},
        {"window: no finish never matches", {sprint("open", now - 10), sprint("Sprint 1")}, now, "Sprint 1"},
        {"window: start after finish never matches", {sprint("inverted", now + 10, now - 10), sprint("Sprint 1")}, now, "Sprint 1"},
        {"window: clock before 1970 reads as 0", {sprint("w", 1, 10), sprint("Sprint 1")}, 0, "Sprint 1"},
        {"numbers, not text", {sprint("Sprint 9"), sprint("Sprint 10")}, now, "Sprint 10"},
        {"letter after the digits", {sprint("Sprint 10b"), sprint("Sprint 0")}, now, "Sprint 0"},
        {"minus is not a sign", {sprint("Sprint -5"), sprint("Sprint 4")}, now, "Sprint -5"},
        {"same number: later finish", {sprint("Sprint 007", 1, 50), sprint("Sprint 7", 1, 60)}, now, "Sprint 7"},
        {"same number: a finish beats none", {sprint("Sprint 7"), sprint("Sprint 007", 1, 50)}, now, "Sprint 007"},
        {"same number, same finish: first in list", {sprint("Sprint 7", 1, 50), sprint("Sprint 007", 1, 50)}, now, "Sprint 7"},
        {"no digits: latest finish", {sprint("alpha", 1, 5), sprint("beta", 1, 9), sprint("gamma")}, now, "beta"},
        {"no digits, no finish: first", {sprint("alpha"), sprint("beta")}, now, "alpha"},
        {"twenty nines rank -1", {sprint("S 99999999999999999999"), sprint("S 0")}, now, "S 0"},
        {"leading zeros do not count toward the range", {sprint("S 000000000000000000001"), sprint("S 0")}, now, "S 000000000000000000001"},
        {"full-width digit ranks -1", {sprint("S \xEF\xBC\x99"), sprint("S 0")}, now, "S 0"},
        {"Arabic-Indic digit ranks -1", {sprint("S \xD9\xA9"), sprint("S 0")}, now, "S 0"},
    };
    for (const auto& c : cases) {
        // The rule returns a pointer, which is null only for an empty list.
        const Sprint* got = sr::determine_current_sprint(c.sprints, c.now);
        EXPECT_EQ(got ? got->id : std::string(), c.expected) << c.what;
        if (got) {
            // The pointer must point into the caller's vector, not at a copy.
            EXPECT_TRUE(got >= c.sprints.data() && got < c.sprints.data() + c.sprints.size()) << c.what;
        }
    }
}

TEST(CurrentSprint, TrailingNumber) {
    // Only the digits at the end are read. No digits gives -1. The int64 maximum fits; one more
    // overflows to -1.
    EXPECT_EQ(sr::trailing_number("Sprint 007"), 7);
    EXPECT_EQ(sr::trailing_number("Sprint"), -1);
    EXPECT_EQ(sr::trailing_number(""), -1);
    EXPECT_EQ(sr::trailing_number("9223372036854775807"), 9223372036854775807);
    EXPECT_EQ(sr::trailing_number("9223372036854775808"), -1);
}

}  // namespace
