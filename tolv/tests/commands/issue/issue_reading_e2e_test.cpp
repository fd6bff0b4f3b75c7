// The issue reading and moving commands end to end: the real binary against the loopback fake
// server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_youtrack/server.hpp"
#include "support/tolv_runner.hpp"

namespace {

using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fault;
using fake_youtrack::Fixture;
using tolv::testing::describe;
using tolv::testing::RunResult;
using tolv::testing::Sandbox;
using json = nlohmann::ordered_json;

// Each test gets a fresh fake server built from the basic fixture and a sandbox whose instance
// "main" points at it, so the binary started through tolv() talks only to that server.
class IssueReadingE2E : public ::testing::Test {
protected:
    IssueReadingE2E() : server(Fixture::basic()) { sandbox.add_instance("main", server.base_url(), server.token()); }

    RunResult tolv(std::vector<std::string> args) { return sandbox.tolv(std::move(args)); }
    // Lists every non-GET request as method and target; the dry-run test needs this list to be
    // empty.
    std::vector<std::string> writes() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests())
            if (r.method != "GET") out.push_back(r.method + " " + r.target);
        return out;
    }

    FakeYouTrack server;
    Sandbox sandbox;
};

TEST_F(IssueReadingE2E, InspectWithAnUnreadablePartShowsTheWarningAndSucceeds) {
    // A 403 on the work-item read must not fail inspect: exit status 0, nothing on stderr, and the
    // rest of the issue still printed.
    server.fault("GET", "/api/issues/DEMO-1/timeTracking/workItems", Fault::status_code(403));
    const RunResult r = tolv({"issue", "inspect", "DEMO-1"});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with("DEMO-1: Login page crashes on empty password\n")) << r.out;
    EXPECT_NE(r.out.find("Recent comments:\n  - 2025-12-06 06:46 Alice Archer: Reproduced on staging.\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Recent work items:\n  (none)\n"), std::string::npos) << r.out;
    // The warning names the part and the failing URL, and the trailing "?" shows the query string
    // follows it.
    EXPECT_NE(r.out.find("\nWarnings:\n  - work items: HTTP 403 from " + server.base_url() +
                         "/api/issues/DEMO-1/timeTracking/workItems?"),
              std::string::npos)
        << r.out;
}

TEST_F(IssueReadingE2E, InspectOfAnUnknownIssueFails) {
    const RunResult r = tolv({"issue", "inspect", "DEMO-99"});
    EXPECT_EQ(r.status, 1) << describe(r);
    EXPECT_EQ(r.out, "");
    // On failure stdout stays empty; stderr has the context line, a blank line, then the cause
    // indented under "Caused by:".
    EXPECT_TRUE(r.err.starts_with("Error: inspect issue\n\nCaused by:\n    HTTP 404 from ")) << r.err;
}

TEST_F(IssueReadingE2E, DryRunsOfSprintSetLinkAndUnlinkSendNothing) {
    // --dry-run is placed before the command, among the arguments and after them; the unlink has
    // no --type and still exits 0.
    for (const std::vector<std::string>& args : {
             std::vector<std::string>{"--dry-run", "issue", "sprint", "set", "DEMO-1", "DEMO-2", "--board", "Demo Board"},
             std::vector<std::string>{"issue", "link", "DEMO-1", "DEMO-2", "--dry-run", "--type", "depends on"},
             std::vector<std::string>{"issue", "unlink", "--dry-run", "DEMO-1", "DEMO-3", "--json"},
         }) {
        const RunResult r = tolv(args);
        EXPECT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(r.err, "");
    }
    // The streamed message is built only when the assertion fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(writes().empty()) << writes().front();
    EXPECT_TRUE(server.commands().empty());
}

// All runs share one server, so each sees the state the previous one left.
TEST_F(IssueReadingE2E, SprintSetLinkThenShowInspectAndHistory) {
    RunResult r = tolv({"issue", "sprint", "show", "DEMO-3"});
    ASSERT_EQ(r.status, 0) << describe(r);
    // DEMO-3 starts in Sprint 1, which is not the current sprint.
    EXPECT_EQ(r.out, "Sprints for issue 'DEMO-3':\n  Sprint 1\n");

    r = tolv({"issue", "sprint", "set", "DEMO-3", "--board", "Demo Board", "--sprint", "Sprint 2"});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "Sprint updated for DEMO-3 -> Sprint 2 (Demo Board).\n");
    r = tolv({"issue", "sprint", "show", "DEMO-3"});
    ASSERT_EQ(r.status, 0) << describe(r);
    // DEMO-3 is now only in Sprint 2, so set replaced Sprint 1 instead of adding to it.
    EXPECT_EQ(r.out, "Sprints for issue 'DEMO-3':\n* Sprint 2 [current]\n");
    r = tolv({"issue", "history", "DEMO-3", "--category", "SprintCategory", "--json"});
    ASSERT_EQ(r.status, 0) << describe(r);
    // The move is a single history entry with Sprint 2 added and Sprint 1 removed.
    const json sprint_moves = json::parse(r.out);
    ASSERT_EQ(sprint_moves.size(), 1u);
    EXPECT_EQ(sprint_moves[0]["category"]["id"], "SprintCategory");
    EXPECT_EQ(sprint_moves[0]["added"][0]["name"], "Sprint 2");
    EXPECT_EQ(sprint_moves[0]["removed"][0]["name"], "Sprint 1");

    // "duplicate" matches the type name Duplicate regardless of case and yields its outward phrase
    // "duplicates".
    r = tolv({"issue", "link", "DEMO-3", "DEMO-1", "--type", "duplicate"});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "Linked DEMO-3 duplicates DEMO-1.\n");
    r = tolv({"issue", "inspect", "DEMO-1"});
    ASSERT_EQ(r.status, 0) << describe(r);
    // Inspecting the target shows the link from its side under the type name, with the source
    // issue's summary and its resolved mark.
    EXPECT_NE(r.out.find("Links:\n  - Duplicate: DEMO-3 Typo on the settings page [resolved]\n"), std::string::npos) << r.out;

    r = tolv({"issue", "history", "DEMO-3", "--category", "LinksCategory"});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_TRUE(r.out.starts_with("Activity history for DEMO-3 (1 entries):\n\n  ")) << r.out;
    // The link is logged on DEMO-3 with the token's user as author, no removed value and DEMO-1
    // added.
    EXPECT_NE(r.out.find(" Me Myself                 LinksCategory          links          - -> DEMO-1\n"), std::string::npos)
        << r.out;
}

}  // namespace
