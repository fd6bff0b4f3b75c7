// The issue commands end to end: the real binary against the loopback fake server.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_youtrack/server.hpp"
#include "support/requests.hpp"
#include "support/tolv_runner.hpp"

namespace {

using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fault;
using fake_youtrack::Fixture;
using tolv::testing::describe;
using tolv::testing::RunOptions;
using tolv::testing::RunResult;
using tolv::testing::Sandbox;
using json = nlohmann::ordered_json;

// Each test gets a fresh fake server seeded with the basic fixture and a sandbox whose instance
// "main" points at that server's URL and token. Every tolv call in one test therefore talks to the
// same server state, and a later run sees what an earlier run changed.
class IssueE2E : public ::testing::Test {
protected:
    IssueE2E() : server(Fixture::basic()) { sandbox.add_instance("main", server.base_url(), server.token()); }

    // Runs the real binary inside the sandbox. The options carry what the process reads on stdin;
    // by default it gets none.
    RunResult tolv(std::vector<std::string> args, RunOptions options = {}) {
        return sandbox.tolv(std::move(args), std::move(options));
    }
    // The write requests the server recorded, as strings such as "DELETE /api/issues/DEMO-1".
    // Tests use it to show that dry runs, aborts and refused input sent no change.
    std::vector<std::string> writes() const { return tolv::testing::writes(server); }

    FakeYouTrack server;
    Sandbox sandbox;
};

TEST_F(IssueE2E, CreatedIssueIsListed) {
    // The expected output names DEMO-4, so the created issue takes the next number in the DEMO
    // project of the basic fixture.
    const RunResult created =
        tolv({"issue", "create", "--project", "DEMO", "--summary", "Brand new", "--type", "Task", "--assignee", "me"});
    ASSERT_EQ(created.status, 0) << describe(created);
    EXPECT_EQ(created.out, "Created DEMO-4: Brand new\n");
    EXPECT_EQ(created.err, "");

    const RunResult listed = tolv({"list"});
    ASSERT_EQ(listed.status, 0) << describe(listed);
    // The list is a table, so the key and the type are matched as neighbouring cells.
    EXPECT_NE(listed.out.find("| DEMO-4 | Task |"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("Brand new"), std::string::npos) << listed.out;
}

TEST_F(IssueE2E, DeleteWithoutYesOnClosedInputAbortsAndSendsNothing) {
    // With no input the confirmation prompt reads nothing and counts as a no. Both runs expect the
    // same output, so quiet mode still prints the prompt and the "Aborted." line, and the process
    // still exits with status 0.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"issue", "delete", "DEMO-1"},
                                                std::vector<std::string>{"--quiet", "issue", "delete", "DEMO-1"}}) {
        const RunResult r = tolv(args);
        EXPECT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(r.out, "Delete issue DEMO-1? [y/N] Aborted.\n");
        EXPECT_EQ(r.err, "");
    }
    EXPECT_TRUE(writes().empty());

    RunOptions yes;
    // Surrounding spaces and a capital letter are still read as consent.
    yes.input = " Yes \n";
    const RunResult r = tolv({"issue", "delete", "DEMO-1"}, yes);
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "Delete issue DEMO-1? [y/N] Deleted issue DEMO-1.\n");
    EXPECT_EQ(writes(), std::vector<std::string>{"DELETE /api/issues/DEMO-1"});
}

// Each command gets "--dry-run" put in front as a global flag. The list includes an unknown
// project with a blank summary, and daily-sync with no step given. Even those must exit with
// status 0 and print either a "DRY-RUN: " line or a JSON object.
TEST_F(IssueE2E, DryRunSendsNoChangeForAnySubcommand) {
    tolv::testing::write_file(sandbox.dir() / "body.md", "From a file\n");
    const std::string body = (sandbox.dir() / "body.md").string();
    const std::vector<std::vector<std::string>> commands = {
        {"issue", "create", "--project", "DEMO", "--summary", "S", "--description-file", body},
        {"issue", "create", "--project", "NOPE", "--summary", " ", "--json"},
        {"issue", "update", "DEMO-1", "--summary", "S", "--state", "Fixed", "--description", "d"},
        {"issue", "delete", "DEMO-1"},
        {"issue", "delete", "DEMO-1", "--yes"},
        {"issue", "comment", "DEMO-1", "hello", "there"},
        {"issue", "comment", "DEMO-1", "--comment-file", body, "--json"},
        {"issue", "apply", "DEMO-1", "DEMO-2", "-c", "tag x"},
        {"issue", "tag", "add", "DEMO-1", "x"},
        {"issue", "tag", "remove", "DEMO-1", "x", "--json"},
        {"issue", "set-state", "DEMO-1", "In", "Progress"},
        {"issue", "set-field", "DEMO-1", "Priority", "Critical", "--json"},
        {"issue", "set-estimation", "DEMO-1", "90"},
        {"issue", "daily-sync", "DEMO-1", "--minutes", "30", "--comment", "c", "--state", "Fixed"},
        {"issue", "daily-sync", "DEMO-1"},
    };
    for (auto args : commands) {
        args.insert(args.begin(), "--dry-run");
        const RunResult r = tolv(args);
        EXPECT_EQ(r.status, 0) << describe(r);
        EXPECT_TRUE(r.out.starts_with("DRY-RUN: ") || r.out.starts_with("{")) << describe(r);
    }
    // The streamed message is only evaluated when the check fails, so front() is then called on a
    // non-empty vector.
    EXPECT_TRUE(writes().empty()) << writes().front();
}

TEST_F(IssueE2E, DailySyncStoppingAtEachStepReportsWhatWasDone) {
    struct Row {
        std::string fault_path;  // the POST that fails
        std::string out;
    };
    // The three POSTs of a daily sync, in the order the command sends them: work item, comment,
    // then state. The expected output lists only the steps finished before the failing one, so a
    // failure at the first POST prints nothing.
    const std::vector<Row> rows = {
        {"/api/issues/DEMO-1/timeTracking/workItems", ""},
        {"/api/issues/DEMO-1/comments", "Partial sync for DEMO-1:\n- logged 30 minutes\n"},
        {"/api/issues/DEMO-1", "Partial sync for DEMO-1:\n- logged 30 minutes\n- added comment\n"},
    };
    for (const auto& row : rows) {
        server.fault("POST", row.fault_path, Fault::status_code(500, R"({"error":"boom"})"));
        const RunResult r = tolv({"issue", "daily-sync", "DEMO-1", "--minutes", "30", "--work", "w", "--comment",
                                  "c", "--state", "Fixed"});
        EXPECT_EQ(r.status, 1) << describe(r);
        EXPECT_EQ(r.out, row.out);
        EXPECT_TRUE(r.err.starts_with("Error: HTTP 500 from " + server.base_url() + row.fault_path)) << r.err;
        EXPECT_NE(r.err.find(R"({"error":"boom"})"), std::string::npos) << r.err;
    }
    // Quiet mode keeps the partial lines back, never the error.
    server.fault("POST", "/api/issues/DEMO-1/comments", Fault::status_code(500));
    // Quiet mode drops the partial-progress lines from stdout, but the error still reaches stderr
    // with status 1.
    const RunResult quiet =
        tolv({"--quiet", "issue", "daily-sync", "DEMO-1", "--minutes", "30", "--comment", "c"});
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out, "");
    EXPECT_TRUE(quiet.err.starts_with("Error: HTTP 500 from ")) << quiet.err;

    // With no fault installed, all three steps run and the summary lists each one.
    const RunResult done = tolv({"issue", "daily-sync", "DEMO-1", "--minutes", "30", "--comment", "c", "--state", "Fixed"});
    EXPECT_EQ(done.status, 0) << describe(done);
    EXPECT_EQ(done.out, "Daily sync completed for DEMO-1.\n- logged 30 minutes\n- added comment\n- set state to Fixed\n");
}

// A sign-in gateway that answers the change with a redirect to its page: the change is not
// reported as done, and the process ends with status 1.
TEST_F(IssueE2E, ACommentThatARedirectWouldLoseFails) {
    // The fault answers the comment POST with a 302 to a login page.
    server.fault("POST", "/api/issues/DEMO-1/comments", Fault::redirect("/sso/login?next=x", 302));
    const RunResult r = tolv({"issue", "comment", "DEMO-1", "hello"});
    EXPECT_EQ(r.status, 1) << describe(r);
    EXPECT_EQ(r.out, "");
    // The error chain has a context line, then "Caused by:" with the cause indented. The cause
    // includes the request's fields query and the redirect target, and says the change is
    // unconfirmed.
    EXPECT_EQ(r.err, "Error: add comment\n\nCaused by:\n    HTTP 302 from " + server.base_url() +
                         "/api/issues/DEMO-1/comments?fields=id,text: redirect to " + server.base_url() +
                         "/sso/login?next=x not followed; the server did not confirm the change\n");
    // The redirect was not followed: no request ever reached the login path.
    EXPECT_TRUE(server.requests_for("/sso").empty());
}

TEST_F(IssueE2E, InvalidUtf8IsAClearError) {
    // 0xC3 starts a two-byte UTF-8 sequence, but '(' is not a continuation byte. The error
    // therefore points at byte 3, counting from zero.
    tolv::testing::write_file(sandbox.dir() / "bad.txt", std::string("caf\xC3(", 5));
    const std::string bad = (sandbox.dir() / "bad.txt").string();
    RunOptions bad_input;
    // 0xFF never appears in UTF-8, so stdin fails to decode before any request is built.
    bad_input.input = std::string("abc\xFF\n", 5);
    // Status 1 is a command error with an exact message. Status 2 is an argument error, for which
    // only the phrase "invalid UTF-8" is checked.
    struct Row {
        std::vector<std::string> args;
        RunOptions options;
        int status;
        std::string err;
    };
    const std::vector<Row> rows = {
        {{"issue", "comment", "DEMO-1", "--comment-file", bad},
         {},
         1,
         "Error: body file '" + bad + "' is not valid UTF-8\n\nCaused by:\n    invalid UTF-8 sequence at byte 3\n"},
        {{"issue", "create", "--project", "DEMO", "--summary", "S", "--description-file", "-"},
         bad_input,
         1,
         "Error: read body from stdin\n\nCaused by:\n    stream did not contain valid UTF-8\n"},
        {{"issue", "comment", "DEMO-1", std::string("bad\xFF", 4)}, {}, 2, ""},
        {{"issue", "set-state", "DEMO-1", std::string("\xC0\xAF", 2)}, {}, 2, ""},
    };
    for (const auto& row : rows) {
        // Arguments that are not UTF-8 cannot be given on Windows, where they are text.
        if (row.status == 2 && !tolv::testing::kByteArguments) continue;
        const RunResult r = tolv(row.args, row.options);
        EXPECT_EQ(r.status, row.status) << describe(r);
        // A zero signal shows the process exited by itself rather than being killed.
        EXPECT_EQ(r.signal, 0);
        if (!row.err.empty()) {
            EXPECT_EQ(r.err, row.err);
        }
        if (row.status == 2) {
            EXPECT_NE(r.err.find("invalid UTF-8"), std::string::npos) << r.err;
        }
    }
    // None of the rejected inputs, including those refused at parse time, led to a write.
    EXPECT_TRUE(writes().empty());
}

TEST_F(IssueE2E, AttachmentSubcommandsRunThroughTheIssueRouter) {
    // The only check is that the nested attachment command is reached and runs cleanly; its output
    // is not compared.
    const RunResult r = tolv({"issue", "attachment", "list", "DEMO-1", "--json"});
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.err, "");
}

// ---- reading and moving issues ----

TEST_F(IssueE2E, InspectWithAnUnreadablePartShowsTheWarningAndSucceeds) {
    // Only the work-items read is refused. Inspect still succeeds, shows that section as "(none)"
    // and reports the 403 under Warnings on stdout, leaving stderr empty.
    server.fault("GET", "/api/issues/DEMO-1/timeTracking/workItems", Fault::status_code(403));
    const RunResult r = tolv({"issue", "inspect", "DEMO-1"});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with("DEMO-1: Login page crashes on empty password\n")) << r.out;
    EXPECT_NE(r.out.find("Recent comments:\n  - 2025-12-06 06:46 Alice Archer: Reproduced on staging.\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Recent work items:\n  (none)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nWarnings:\n  - work items: HTTP 403 from " + server.base_url() +
                         "/api/issues/DEMO-1/timeTracking/workItems?"),
              std::string::npos)
        << r.out;
}

TEST_F(IssueE2E, InspectOfAnUnknownIssueFails) {
    // DEMO-99 does not exist. The 404 becomes an "inspect issue" error with status 1 and nothing
    // on stdout.
    const RunResult r = tolv({"issue", "inspect", "DEMO-99"});
    EXPECT_EQ(r.status, 1) << describe(r);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("Error: inspect issue\n\nCaused by:\n    HTTP 404 from ")) << r.err;
}

TEST_F(IssueE2E, DryRunsOfSprintSetLinkAndUnlinkSendNothing) {
    for (const std::vector<std::string>& args : {
             // "--dry-run" appears before the command, after a named option and between positional
             // arguments. Each run still sends no change.
             std::vector<std::string>{"--dry-run", "issue", "sprint", "set", "DEMO-1", "DEMO-2", "--board", "Demo Board"},
             std::vector<std::string>{"issue", "link", "DEMO-1", "DEMO-2", "--dry-run", "--type", "depends on"},
             std::vector<std::string>{"issue", "unlink", "--dry-run", "DEMO-1", "DEMO-3", "--json"},
         }) {
        const RunResult r = tolv(args);
        EXPECT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_TRUE(writes().empty()) << writes().front();
    // Commands travel separately from the recorded writes, so they are checked on their own list.
    EXPECT_TRUE(server.commands().empty());
}

// Each run sees the changes of the runs before it on the same server. The history and inspect
// checks depend on the sprint move, the link and the tag happening first and in this order.
TEST_F(IssueE2E, SprintSetLinkThenShowInspectAndHistory) {
    RunResult r = tolv({"issue", "sprint", "show", "DEMO-3"});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "Sprints for issue 'DEMO-3':\n  Sprint 1\n");

    r = tolv({"issue", "sprint", "set", "DEMO-3", "--board", "Demo Board", "--sprint", "Sprint 2"});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "Sprint updated for DEMO-3 -> Sprint 2 (Demo Board).\n");
    r = tolv({"issue", "sprint", "show", "DEMO-3"});
    ASSERT_EQ(r.status, 0) << describe(r);
    // After the move the issue is in Sprint 2 alone, and that sprint is marked current.
    EXPECT_EQ(r.out, "Sprints for issue 'DEMO-3':\n* Sprint 2 [current]\n");
    r = tolv({"issue", "history", "DEMO-3", "--category", "SprintCategory", "--json"});
    ASSERT_EQ(r.status, 0) << describe(r);
    // One sprint change records both sides: Sprint 2 added and Sprint 1 removed.
    const json sprint_moves = json::parse(r.out);
    ASSERT_EQ(sprint_moves.size(), 1u);
    EXPECT_EQ(sprint_moves[0]["category"]["id"], "SprintCategory");
    EXPECT_EQ(sprint_moves[0]["added"][0]["name"], "Sprint 2");
    EXPECT_EQ(sprint_moves[0]["removed"][0]["name"], "Sprint 1");

    r = tolv({"issue", "link", "DEMO-3", "DEMO-1", "--type", "duplicate"});
    ASSERT_EQ(r.status, 0) << describe(r);
    // The link type "duplicate" is reported in its outward form, "duplicates".
    EXPECT_EQ(r.out, "Linked DEMO-3 duplicates DEMO-1.\n");
    r = tolv({"issue", "inspect", "DEMO-1"});
    ASSERT_EQ(r.status, 0) << describe(r);
    // Inspecting the other issue shows the link from its side, with the linked issue's summary and
    // resolved state.
    EXPECT_NE(r.out.find("Links:\n  - Duplicate: DEMO-3 Typo on the settings page [resolved]\n"), std::string::npos) << r.out;

    r = tolv({"issue", "tag", "add", "DEMO-3", "urgent"});
    ASSERT_EQ(r.status, 0) << describe(r);
    r = tolv({"issue", "history", "DEMO-3", "--category", "TagsCategory"});
    ASSERT_EQ(r.status, 0) << describe(r);
    // A history row ends with the old value, an arrow and the new value. A dash stands for no
    // earlier value.
    EXPECT_NE(r.out.find(" Me Myself                 TagsCategory           tags           - -> urgent\n"), std::string::npos)
        << r.out;

    r = tolv({"issue", "history", "DEMO-3", "--category", "LinksCategory"});
    ASSERT_EQ(r.status, 0) << describe(r);
    // The header counts the entries, so the link left exactly one in LinksCategory.
    EXPECT_TRUE(r.out.starts_with("Activity history for DEMO-3 (1 entries):\n\n  ")) << r.out;
    EXPECT_NE(r.out.find(" Me Myself                 LinksCategory          links          - -> DEMO-1\n"), std::string::npos)
        << r.out;
}

}  // namespace
