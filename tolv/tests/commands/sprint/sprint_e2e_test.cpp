// `tolv sprint` through the real binary.
#include <gtest/gtest.h>

#include "fake_youtrack/server.hpp"
#include "support/tolv_runner.hpp"

namespace {

using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using tolv::testing::describe;
using tolv::testing::Sandbox;

// The misspelt value 'Mian' in --board overrides the configured board_name and matches no board,
// so the run exits with status 1, prints nothing to stdout and reports the lookup failure chained
// under "list sprints".
TEST(SprintE2E, ABoardNameThatMatchesNothing) {
    Fixture f;
    f.project("DEMO");
    f.board("Main", {"DEMO"}).sprint("Sprint 1");
    FakeYouTrack server(f);
    Sandbox box;
    box.add_instance("test", server.base_url(), server.token(), true, "board_name: Main\n");

    auto r = box.tolv({"sprint", "current", "--board", "Mian"});
    EXPECT_EQ(r.status, 1) << describe(r);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: list sprints\n\nCaused by:\n    board 'Mian' not found\n");

    // The same sandbox without --board falls back to board_name: Main and succeeds, which shows
    // the earlier failure came only from the flag's value.
    auto ok = box.tolv({"sprint", "current"});
    EXPECT_EQ(ok.status, 0) << describe(ok);
    EXPECT_EQ(ok.out, "Current sprint for board 'Main': Sprint 1\n");
}

}  // namespace
