// Moving issues into a sprint in-process against the fake server: board and sprint choice,
// dry-run and quiet modes, the envelope, failures, and the one command sent.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/issue/sprint.hpp"
#include "fake_youtrack/server.hpp"
#include "support/failure.hpp"
#include "support/test_context.hpp"
#include "youtrack_client/error.hpp"

namespace {

namespace cli = tolv::cli;
namespace issue = tolv::commands::issue;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fault;
using fake_youtrack::Fixture;
using tolv::testing::failure;
using tolv::testing::TestContext;
using tolv::testing::TestContextOptions;
using json = nlohmann::ordered_json;

// Collects every non-GET request as one "METHOD target body" string, so a test can compare the
// exact commands sent, with their JSON bodies, in the order the server recorded them.
std::vector<std::string> writes(const FakeYouTrack& server) {
    std::vector<std::string> out;
    for (const auto& r : server.requests())
        if (r.method != "GET") out.push_back(r.method + " " + r.target + " " + r.body);
    return out;
}

// Only the targets of GET requests, so tests can count lookups (boards, sprints) apart from the
// writes.
std::vector<std::string> reads(const FakeYouTrack& server) {
    std::vector<std::string> out;
    for (const auto& r : server.requests())
        if (r.method == "GET") out.push_back(r.target);
    return out;
}

// Builds context options with just the global dry-run and quiet flags set; everything else keeps
// its default.
TestContextOptions modes(bool dry_run, bool quiet) {
    TestContextOptions o;
    o.globals.dry_run = dry_run;
    o.globals.quiet = quiet;
    return o;
}


// ---- sprint set ---------------------------------------------------------------------------

cli::IssueSprintSetArgs set_args(std::vector<std::string> ids, std::optional<std::string> board,
                                 std::optional<std::string> sprint, bool as_json = false) {
    // A false `as_json` leaves plain-text output; issue ids keep the order given, which the
    // command echoes back.
    cli::IssueSprintSetArgs a;
    a.issue_ids = std::move(ids);
    a.board = std::move(board);
    a.sprint = std::move(sprint);
    a.json = as_json;
    return a;
}

// With both board and sprint named, nothing has to be looked up: the test expects zero GETs and a
// single POST naming all three issues.
TEST(IssueSprintSet, MovesAllIssuesWithOneCommand) {
    FakeYouTrack server(Fixture::basic());
    TestContext t(server);
    // The ids are deliberately out of numeric order to show the command keeps the caller's order
    // in its message and in the request body.
    issue::sprint_set::run(t.ctx, set_args({"DEMO-3", "DEMO-1", "DEMO-2"}, "Demo Board", "Sprint 1"));
    EXPECT_EQ(t.out(), "Sprint updated for DEMO-3, DEMO-1, DEMO-2 -> Sprint 1 (Demo Board).\n");
    EXPECT_TRUE(reads(server).empty());
    EXPECT_EQ(writes(server), (std::vector<std::string>{
                                  R"(POST /api/commands {"query":"Board {Demo Board} {Sprint 1}","issues":[)"
                                  R"({"idReadable":"DEMO-3"},{"idReadable":"DEMO-1"},{"idReadable":"DEMO-2"}]})"}));
}

// Both halves run in dry-run mode, so the server must record no write in either.
TEST(IssueSprintSet, TheCurrentSprintOfTheConfiguredBoardInADryRun) {
    FakeYouTrack server(Fixture::basic());
    TestContext t(server, modes(true, false));
    t.sandbox.add_instance("test", server.base_url(), server.token(), true, "board_name: Demo Board\n");
    // A board of only a space counts as no board, so the configured `board_name` is used; with no
    // sprint given, the current sprint is looked up, and the expected output shows Sprint 2
    // chosen.
    issue::sprint_set::run(t.ctx, set_args({"DEMO-1", "DEMO-3"}, " ", std::nullopt));
    EXPECT_EQ(t.out(), "DRY-RUN: would move DEMO-1, DEMO-3 to sprint Sprint 2 on board Demo Board.\n");
    EXPECT_TRUE(writes(server).empty());
    ASSERT_EQ(reads(server).size(), 2u);  // the boards, then that board's sprints
    EXPECT_TRUE(reads(server)[1].ends_with("/sprints?fields=id,name,isCurrent,start,finish,archived&$top=100&$skip=0"));

    // Dry run plus quiet: the JSON envelope is still printed because JSON output was asked for.
    TestContext j(server, modes(true, true));
    j.sandbox.add_instance("test", server.base_url(), server.token(), true, "default_sprint: Sprint 1\n");
    // With the board given and no `--sprint`, the configured `default_sprint` supplies "Sprint 1".
    issue::sprint_set::run(j.ctx, set_args({"DEMO-1", "DEMO-3"}, "Demo Board", std::nullopt, true));
    EXPECT_EQ(j.out(), R"({
  "issues": [
    "DEMO-1",
    "DEMO-3"
  ],
  "action": "sprint-set",
  "board": "Demo Board",
  "sprint": "Sprint 1",
  "dry_run": true,
  "ok": true
}
)");
    EXPECT_TRUE(writes(server).empty());
}

// Each case must fail, print nothing, and match the leading entries of its error chain; deeper
// causes may follow.
TEST(IssueSprintSet, Failures) {
    Fixture f = Fixture::basic();
    f.board("Empty", {"DEMO"});
    // A sprint name holding braces cannot be quoted inside a `{...}` command, so the command must
    // refuse it before anything is sent.
    f.board("Odd", {"DEMO"}).sprint("Next} tag pwned {x");
    FakeYouTrack server(f);
    struct Case {
        std::optional<std::string> board, sprint;
        std::vector<std::string> error;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "S", {"no board specified: pass --board <name> or set `config set board <name>`"}},
        {"Nope", std::nullopt, {"list sprints", "board 'Nope' not found"}},
        {"Empty", std::nullopt,
         {"could not determine current sprint for board 'Empty' (no sprints found); pass --sprint <name>"}},
        {"Odd", std::nullopt,
         {"apply sprint to issues", "sprint name 'Next} tag pwned {x' contains a brace, which a command cannot carry"}},
        {"Demo Board", "Sprint 9", {"apply sprint to issues"}},
    };
    // A fresh context per case keeps one case's output out of the next case's check, while the
    // single server accumulates every request.
    for (const auto& c : cases) {
        TestContext t(server);
        const auto error = failure([&] { issue::sprint_set::run(t.ctx, set_args({"DEMO-1"}, c.board, c.sprint)); });
        // Streams the board name, or "-" when there is none, so a failing case can be told apart.
        ASSERT_GE(error.size(), c.error.size()) << c.board.value_or("-");
        // Compares only the first c.error.size() entries, e.g. two for "Nope": the step "list
        // sprints" and then its cause.
        EXPECT_EQ(std::vector<std::string>(error.begin(), error.begin() + static_cast<long>(c.error.size())), c.error);
        EXPECT_EQ(t.out(), "");
    }
    // Across all five cases exactly one write reaches the server, the Sprint 9 command that the
    // server then rejects; the other four cases fail before sending.
    EXPECT_TRUE(writes(server).size() == 1u && writes(server)[0].find("Sprint 9") != std::string::npos);
}

}  // namespace
