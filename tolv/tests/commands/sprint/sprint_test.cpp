// `tolv sprint` run in-process against the fake server.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/sprint/sprint.hpp"
#include "fake_youtrack/server.hpp"
#include "support/failure.hpp"
#include "support/test_context.hpp"

namespace {

using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using tolv::testing::failure;
using tolv::testing::TestContext;
using tolv::testing::TestContextOptions;
namespace sprint = tolv::commands::sprint;

// Sprint dates are epoch milliseconds, so an hour is 60 * 60 * 1000 = 3,600,000.
constexpr std::int64_t kHour = 3'600'000;
// The fixed test clock in epoch milliseconds; the fixtures place sprint dates relative to it so
// past, current and future sprints keep their places on every run.
const std::int64_t kNow = std::chrono::duration_cast<std::chrono::milliseconds>(
                              tolv::testing::kFixedNow.time_since_epoch()).count();

// Board Main holds, in this order, a sprint that ended 16 days before kNow and is archived, the
// one flagged current that spans kNow, and one that starts two days after it; Empty has no sprints
// and gives the empty outputs.
Fixture boards() {
    Fixture f;
    f.project("DEMO");
    f.board("Main", {"DEMO"})
        .sprint("Sprint 1", kNow - 30 * 24 * kHour, kNow - 16 * 24 * kHour, false, true)  // past, archived
        .sprint("Sprint 2", kNow - 14 * 24 * kHour, kNow + 24 * kHour, true)              // flagged current
        .sprint("Sprint 3", kNow + 2 * 24 * kHour, kNow + 16 * 24 * kHour);               // future
    f.board("Empty", {"DEMO"});
    return f;
}

// A context whose instance names `board` as its board.
struct Sprints {
    // An empty `board` writes no board_name line, leaving the instance with no configured board,
    // which the "no board specified" case needs. The struct keeps a reference to `s`, so the
    // server must outlive it.
    explicit Sprints(FakeYouTrack& s, std::string board = "Main", TestContextOptions options = {})
        : server(s), t(s, std::move(options)) {
        t.sandbox.add_instance("test", s.base_url(), s.token(), true, board.empty() ? "" : "board_name: " + board + "\n");
    }
    FakeYouTrack& server;
    TestContext t;
};

// Text output lists sprints in fixture order with a two-space indent, and the flagged one gets "*"
// and "[current]". JSON output carries start as epoch milliseconds, e.g. kNow - 30 * 24 * kHour
// for Sprint 1.
TEST(SprintList, MarksTheFlaggedSprintAndPrintsJson) {
    FakeYouTrack server(boards());
    Sprints s(server);
    sprint::list::run(s.t.ctx, {});
    EXPECT_EQ(s.t.out(), "Sprints in board 'Main':\n  Sprint 1\n* Sprint 2 [current]\n  Sprint 3\n");

    // A second context, so the JSON output is checked on its own output rather than after the text
    // output above.
    Sprints j(server);
    tolv::cli::SprintListArgs args;
    args.json = true;
    sprint::list::run(j.t.ctx, args);
    EXPECT_NE(j.t.out().find("\"name\": \"Sprint 1\",\n    \"isCurrent\": false,\n    \"start\": " +
                             std::to_string(kNow - 30 * 24 * kHour)),
              std::string::npos)
        << j.t.out();
    EXPECT_NE(j.t.out().find("\"archived\": true"), std::string::npos);

    Sprints empty(server, "Empty");
    sprint::list::run(empty.t.ctx, {});
    EXPECT_EQ(empty.t.out(), "Sprints in board 'Empty':\n");
    Sprints empty_json(server, "Empty");
    sprint::list::run(empty_json.t.ctx, args);
    EXPECT_EQ(empty_json.t.out(), "[]\n");
}

// The board comes from --board or from the configuration, and names are matched exactly.
TEST(SprintList, BoardChoiceAndBoardsThatDoNotExist) {
    FakeYouTrack server(boards());
    {
        Sprints s(server, "");
        EXPECT_EQ(failure([&] { sprint::list::run(s.t.ctx, {}); }),
                  std::vector<std::string>{"no board specified: pass --board <name> or set `config set board <name>`"});
        // The missing board is reported before any request reaches the server.
        EXPECT_TRUE(server.requests().empty());
    }
    {
        Sprints s(server, "Main");
        tolv::cli::SprintListArgs args;
        args.board = "   ";  // blank: the configured board
        sprint::list::run(s.t.ctx, args);
        EXPECT_TRUE(s.t.out().starts_with("Sprints in board 'Main':\n"));
    }
    // Surrounding spaces and a different letter case are not trimmed or folded, so " Main " and
    // "main" fail like "Nowhere", and nothing is printed.
    for (const char* name : {" Main ", "main", "Nowhere"}) {
        Sprints s(server, "Main");
        tolv::cli::SprintListArgs args;
        args.board = name;
        EXPECT_EQ(failure([&] { sprint::list::run(s.t.ctx, args); }),
                  (std::vector<std::string>{"list sprints", std::string("board '") + name + "' not found"}));
        EXPECT_EQ(s.t.out(), "");
    }
}

// The cases give the rule's order. A flagged sprint beats one whose dates enclose kNow. Dates come
// next, with a finish equal to kNow still counting. Last comes the highest number in the name:
// "Sprint 10" wins over "Sprint 9" and "Sprint 2", so the number is compared as a number, since a
// text comparison would pick "Sprint 9".
TEST(SprintCurrent, TheRuleAtTheContextsClock) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> board;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"flag wins", [](Fixture& f) { f.board("B", {"D"}).sprint("Sprint 7", kNow - kHour, kNow + kHour).sprint("Sprint 2", 1, 2, true); },
         "Current sprint for board 'B': Sprint 2\n"},
        {"dates enclose the clock",
         [](Fixture& f) { f.board("B", {"D"}).sprint("Sprint 9", 1, 2).sprint("Now", kNow - kHour, kNow + kHour); },
         "Current sprint for board 'B': Now\n"},
        {"finish equal to the clock", [](Fixture& f) { f.board("B", {"D"}).sprint("Sprint 9").sprint("Ends now", kNow - kHour, kNow); },
         "Current sprint for board 'B': Ends now\n"},
        {"highest number", [](Fixture& f) { f.board("B", {"D"}).sprint("Sprint 9", 1, 2).sprint("Sprint 10", 1, 2).sprint("Sprint 2"); },
         "Current sprint for board 'B': Sprint 10\n"},
        {"no sprints", [](Fixture& f) { f.board("B", {"D"}); }, "No sprints found for board 'B'.\n"},
    };
    // Each case builds its own fixture and server, so boards and sprints from earlier cases cannot
    // affect the choice.
    for (const auto& c : cases) {
        Fixture f;
        f.project("D");
        c.board(f);
        // The fake flags the first sprint marked current; unflagged boards have none flagged.
        FakeYouTrack server(f);
        Sprints s(server, "B");
        sprint::current::run(s.t.ctx, {});
        EXPECT_EQ(s.t.out(), c.out) << c.what;
    }

    // With no sprint to choose, JSON output is the literal null instead of the text message.
    Fixture f;
    f.project("D");
    f.board("B", {"D"});
    FakeYouTrack server(f);
    Sprints s(server, "B");
    tolv::cli::SprintCurrentArgs args;
    args.json = true;
    sprint::current::run(s.t.ctx, args);
    EXPECT_EQ(s.t.out(), "null\n");
}

// The name is sent as given, with its spaces, and only the dates passed appear in the body.
// 2024-03-05 is 19,787 days after the epoch, and 19,787 * 86,400,000 = 1709596800000, its midnight
// UTC.
TEST(SprintCreate, BodyDatesAndChecks) {
    FakeYouTrack server(boards());
    {
        Sprints s(server);
        tolv::cli::SprintCreateArgs args;
        args.name = " Sprint 4 ";
        args.finish = "2024-03-05";
        sprint::create::run(s.t.ctx, args);
        EXPECT_EQ(s.t.out(), "Created sprint ' Sprint 4 ' on board 'Main'.\n");
        const auto post = server.requests().back();
        EXPECT_EQ(post.method, "POST");
        EXPECT_EQ(post.body, R"({"name":" Sprint 4 ","finish":1709596800000})");
        EXPECT_TRUE(post.target.ends_with("/sprints?fields=id,name,isCurrent,start,finish,archived")) << post.target;
    }
    // Clearing the log makes the emptiness check below cover only the two failing runs.
    server.clear_requests();
    {
        Sprints s(server);
        tolv::cli::SprintCreateArgs args;
        args.name = "S";
        // 2024-02-30 has the right shape but is no calendar date, so it is rejected with the error
        // chained under "--start".
        args.start = "2024-02-30";
        EXPECT_EQ(failure([&] { sprint::create::run(s.t.ctx, args); }),
                  (std::vector<std::string>{"--start", "expected YYYY-MM-DD, got `2024-02-30`"}));
        args.start = std::nullopt;
        // A blank name is refused even though names are otherwise sent untrimmed. Neither check
        // sends a request.
        args.name = "   ";
        EXPECT_EQ(failure([&] { sprint::create::run(s.t.ctx, args); }),
                  (std::vector<std::string>{"create sprint", "sprint name is required"}));
        EXPECT_TRUE(server.requests().empty());
    }
}

// 1969-12-31 is one day before the epoch and becomes -86400000, so dates before 1970 are negative.
// The body holds only start, and the JSON output shows the updated sprint.
TEST(SprintUpdate, OnlyTheGivenValuesAreSent) {
    FakeYouTrack server(boards());
    {
        Sprints s(server);
        tolv::cli::SprintUpdateArgs args;
        args.sprint = "Sprint 3";
        args.start = "1969-12-31";
        args.json = true;
        sprint::update::run(s.t.ctx, args);
        const auto post = server.requests().back();
        EXPECT_EQ(post.method, "POST");
        EXPECT_EQ(post.body, R"({"start":-86400000})");
        EXPECT_NE(s.t.out().find("\"name\": \"Sprint 3\""), std::string::npos) << s.t.out();
        EXPECT_NE(s.t.out().find("\"start\": -86400000"), std::string::npos) << s.t.out();
    }
    server.clear_requests();
    {
        Sprints s(server);
        tolv::cli::SprintUpdateArgs args;
        args.sprint = "Sprint 3";
        // With no field to change, the run fails before any request.
        EXPECT_EQ(failure([&] { sprint::update::run(s.t.ctx, args); }),
                  (std::vector<std::string>{"update sprint",
                                            "nothing to update: pass at least one of --name, --start, --finish"}));
        EXPECT_TRUE(server.requests().empty());
        // An empty name counts as given and gets past the "nothing to update" check. "sprint 3"
        // does not match "Sprint 3", so the lookup fails, and the requests made are all GETs.
        args.sprint = "sprint 3";
        args.name = "";
        EXPECT_EQ(failure([&] { sprint::update::run(s.t.ctx, args); }),
                  (std::vector<std::string>{"update sprint", "sprint 'sprint 3' not found on board 'Main'"}));
        for (const auto& r : server.requests()) EXPECT_EQ(r.method, "GET");
    }
}

// Dry run still performs the GET lookups of board and sprint, and it prints the body it would send
// instead of posting it.
TEST(SprintWrites, DryRunLooksUpButWritesNothing) {
    FakeYouTrack server(boards());
    TestContextOptions dry;
    dry.globals.dry_run = true;
    Sprints c(server, "Main", dry);
    tolv::cli::SprintCreateArgs create;
    create.name = "Sprint 4";
    create.start = "2024-03-05";
    sprint::create::run(c.t.ctx, create);
    EXPECT_EQ(c.t.out(), "DRY-RUN: would create sprint 'Sprint 4' on board 'Main' with {\"name\":\"Sprint 4\",\"start\":1709596800000}.\n");

    Sprints u(server, "Main", dry);
    tolv::cli::SprintUpdateArgs update;
    update.sprint = "Sprint 3";
    update.name = "Sprint 3b";
    sprint::update::run(u.t.ctx, update);
    EXPECT_EQ(u.t.out(), "DRY-RUN: would update sprint 'Sprint 3' on board 'Main' with {\"name\":\"Sprint 3b\"}.\n");
    for (const auto& r : server.requests()) EXPECT_EQ(r.method, "GET");

    // The missing sprint still fails under dry run, because the lookup runs; update.name is still
    // set from above.
    update.sprint = "Sprint 99";
    Sprints missing(server, "Main", dry);
    EXPECT_EQ(failure([&] { sprint::update::run(missing.t.ctx, update); }),
              (std::vector<std::string>{"update sprint", "sprint 'Sprint 99' not found on board 'Main'"}));
}

}  // namespace
