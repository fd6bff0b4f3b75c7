// The process entry end to end: exit statuses, log lines on standard output, colours, and
// the token kept off both streams.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "fake_youtrack/server.hpp"
#include "support/tolv_runner.hpp"

namespace {

using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fault;
using fake_youtrack::Fixture;
using tolv::testing::describe;
using tolv::testing::RunOptions;
using tolv::testing::RunResult;
using tolv::testing::Sandbox;

// Two open issues in project AB assigned to "me", so a plain `list` ends with "2 issues".
Fixture two_issues() {
    Fixture f;
    f.project("AB");
    f.issue("AB", "First").assignee("me").state("Open");
    f.issue("AB", "Second").assignee("me").state("Open");
    return f;
}

TEST(EntryE2E, ExitStatuses) {
    Sandbox sandbox;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // the start of standard error
    };
    // Usage errors exit 2 and start with a lowercase "error: ". Missing configuration or an
    // unknown instance exits 1 with "Error: ". --version exits 0.
    const std::vector<Case> cases = {
        {{"list", "--top", "many"}, 2, "error: "},
        {{"list", "--bogus"}, 2, "error: "},
        {{"list", "-vvvv", "--group-by", "sideways"}, 2, "error: "},
        {{"config", "show"}, 1, "Error: no instance configured. Run `tolv auth login --base-url <url>` to create one.\n"},
        {{"board", "list"}, 1, "Error: no instance configured. Run `tolv auth login --base-url <url>` to create one.\n"},
        {{"auth", "use", "ghost"}, 1, "Error: instance 'ghost' does not exist; "},
        {{"--version"}, 0, ""},
    };
    for (const auto& c : cases) {
        // TOLVANE_LOG=trace: a usage error exits before any log line could be written.
        const RunResult r = sandbox.tolv(c.args, {.env = {"TOLVANE_LOG=trace", "NO_COLOR=1"}});
        EXPECT_EQ(r.status, c.status) << describe(r);
        EXPECT_TRUE(r.err.starts_with(c.err)) << describe(r);
        // A failing run must leave standard output empty, so neither a log line nor part of a
        // table reaches it.
        if (c.status != 0) {
            EXPECT_EQ(r.out, "") << describe(r);
        }
    }
}

// SetUp gives each test a new fake server and a sandbox whose only instance at the start, "main",
// points at it.
class EntryWithServer : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<FakeYouTrack>(two_issues());
        sandbox.add_instance("main", server->base_url(), server->token());
    }
    Sandbox sandbox;
    std::unique_ptr<FakeYouTrack> server;
};

TEST_F(EntryWithServer, VerbosityShowsTheQueryOnStandardOutput) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        bool query_line;
        bool progress_lines;
    };
    // -v alone shows no DEBUG line, while -vv and higher show the query. A valid TOLVANE_LOG
    // filter replaces the level set by -v, an invalid one is ignored, and an empty one shows
    // neither line.
    const std::vector<Case> cases = {
        {{"list"}, {}, false, false},
        {{"list", "-v"}, {}, false, false},
        {{"-vv", "list"}, {}, true, false},
        {{"list", "-vvvv"}, {}, true, false},
        {{"list", "-vv"}, {"TOLVANE_LOG=youtrack_client=info"}, false, true},  // a valid filter wins over -v
        {{"list", "-vv"}, {"TOLVANE_LOG=tolv=loud"}, true, false},             // an invalid one does not
        {{"list", "-vvv"}, {"TOLVANE_LOG="}, false, false},                    // an empty one shows nothing
    };
    for (const auto& c : cases) {
        RunOptions options;
        options.env = c.env;
        options.env.push_back("NO_COLOR=1");
        const RunResult r = sandbox.tolv(c.args, options);
        ASSERT_EQ(r.status, 0) << describe(r);
        // Log lines go to standard output, so standard error stays empty even at the highest
        // verbosity.
        EXPECT_EQ(r.err, "");
        const bool query = r.out.find(" DEBUG tolv::commands::list: issue query query=#Unresolved for:me\n") != std::string::npos;
        const bool progress =
            r.out.find(" INFO youtrack_client::api: fetched issue page skip=0 page_size=100 page_len=2\n") != std::string::npos &&
            r.out.find(" INFO youtrack_client::api: issue search complete total=2\n") != std::string::npos;
        EXPECT_EQ(query, c.query_line) << describe(r);
        EXPECT_EQ(progress, c.progress_lines) << describe(r);
        // With no log lines, the output starts directly with the table border.
        if (!c.query_line && !c.progress_lines) {
            EXPECT_TRUE(r.out.starts_with("+---+")) << describe(r);
        }
        EXPECT_TRUE(r.out.ends_with("2 issues\n")) << describe(r);
    }
}

TEST_F(EntryWithServer, LogColoursFollowNoColor) {
    // Any non-empty NO_COLOR, "false" included, removes colour from log lines; an unset or empty
    // NO_COLOR keeps it.
    for (const auto& [no_color, coloured] : std::vector<std::pair<std::optional<std::string>, bool>>{
             {std::nullopt, true}, {"", true}, {"1", false}, {"false", false}}) {
        RunOptions options;
        if (no_color) options.env.push_back("NO_COLOR=" + *no_color);
        const RunResult r = sandbox.tolv({"list", "-vv"}, options);
        ASSERT_EQ(r.status, 0) << describe(r);
        // With -vv and no filter, the first output line is the DEBUG query line.
        const std::string first = r.out.substr(0, r.out.find('\n'));
        EXPECT_NE(first.find("issue query"), std::string::npos) << first;
        EXPECT_EQ(first.find('\x1b') != std::string::npos, coloured) << "NO_COLOR=" << no_color.value_or("<unset>");
        // The table itself never carries colour.
        EXPECT_EQ(r.out.substr(r.out.find('\n')).find('\x1b'), std::string::npos);
    }
}

// Runs logins, lists and failing requests at trace level, collecting each result so every stream
// can later be searched for the token and for "Bearer".
TEST_F(EntryWithServer, TheTokenNeverReachesEitherStream) {
    const std::string token = server->token();
    const RunOptions trace{.env = {"TOLVANE_LOG=trace"}};
    std::vector<RunResult> runs;

    RunOptions login = trace;
    login.input = token + "\n";
    runs.push_back(sandbox.tolv({"-vvv", "auth", "login", "--base-url", server->base_url(), "--instance", "second"}, login));
    EXPECT_EQ(runs.back().status, 0) << describe(runs.back());
    runs.push_back(sandbox.tolv({"-vvv", "list", "--instance", "second"}, trace));
    EXPECT_EQ(runs.back().status, 0) << describe(runs.back());
    runs.push_back(sandbox.tolv({"-vvv", "list", "--json", "--custom-fields"}, trace));
    EXPECT_EQ(runs.back().status, 0) << describe(runs.back());

    // A retry logged at debug level, and a failure.
    server->fault("GET", "/api/issues", Fault::status_code(503));
    runs.push_back(sandbox.tolv({"-vvv", "list"}, trace));
    EXPECT_EQ(runs.back().status, 0) << describe(runs.back());
    EXPECT_NE(runs.back().out.find("retrying GET"), std::string::npos) << describe(runs.back());
    server->fault("GET", "/api/users/me", Fault::status_code(403));
    login.input = token + "\n";
    runs.push_back(sandbox.tolv({"-vvv", "auth", "login", "--base-url", server->base_url(), "--instance", "third"}, login));
    EXPECT_EQ(runs.back().status, 1) << describe(runs.back());

    // A token that cannot go into a header is refused without being shown.
    login.input = "perm:\x01" + token + "\n";
    runs.push_back(sandbox.tolv({"-vvv", "auth", "login", "--base-url", server->base_url(), "--instance", "fourth"}, login));
    EXPECT_EQ(runs.back().status, 1) << describe(runs.back());
    EXPECT_TRUE(runs.back().err.starts_with("Error: GET " + server->base_url())) << describe(runs.back());

    // Checks all six runs, the successful ones included, on both streams.
    for (const auto& r : runs) {
        EXPECT_EQ(r.out.find(token), std::string::npos) << describe(r);
        EXPECT_EQ(r.err.find(token), std::string::npos) << describe(r);
        EXPECT_EQ(r.out.find("Bearer"), std::string::npos) << describe(r);
    }
}

}  // namespace
