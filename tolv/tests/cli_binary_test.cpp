// The real `tolv` binary: streams and exit statuses of parsing, end to end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tolv_runner.hpp"
#include "tolv/build_info.hpp"

namespace {

using Result = tolv::testing::RunResult;

// Google Test makes a new fixture for each test, so each test gets its own Sandbox, and that
// Sandbox's directory is used as HOME.
class CliBinary : public ::testing::Test {
protected:
    // Runs the binary with `args` and only the given environment (plus an empty HOME).
    Result run(std::vector<std::string> args, std::vector<std::string> env = {}) const {
        // These two are appended after the caller's entries. NO_COLOR=1 keeps colour codes out of
        // the streams that the tests compare as plain text.
        env.push_back("HOME=" + sandbox.dir().string());
        env.push_back("NO_COLOR=1");
        // The binary's path goes in front of the arguments as the first word of the command line,
        // so callers pass only what follows `tolv`.
        args.insert(args.begin(), TOLV_BINARY);
        return tolv::testing::run_process(std::move(args), std::move(env), {});
    }

    tolv::testing::Sandbox sandbox;
};

TEST_F(CliBinary, VersionOnStdout) {
    Result r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("tolv ") + tolv::build_info::version_banner + "\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(CliBinary, HelpOnStdoutWithStatus0) {
    Result r = run({"issue", "create", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: tolv issue create"), std::string::npos);
    EXPECT_EQ(r.err, "");
}

// Three cases: no arguments at all, a bare group and a nested group with no subcommand. Each one
// prints usage on stderr, leaves stdout empty and exits 2, the same status that a usage error
// gets.
TEST_F(CliBinary, BareRootAndGroupsShowHelpOnStderrWithStatus2) {
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"auth"}, {"project", "vcs"}}) {
        Result r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("Usage: tolv"), std::string::npos) << r.err;
    }
}

// There is one case of each kind of usage error: a flag that `list` does not take, two options
// that conflict and a count that is not a number.
TEST_F(CliBinary, UsageErrorsOnStderrWithStatus2) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"list", "--version"}, {"list", "-q", "x", "-s", "y"}, {"issue", "history", "A-1", "--limit", "five"}}) {
        Result r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // `rfind(prefix, 0)` returns 0 only when the text begins with the prefix.
        EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
    }
}

TEST_F(CliBinary, ASuccessfulParseIsNoUsageError) {
    // What runs after the parse is the command's business; the parse itself must not complain.
    Result r = run({"work", "list", "X", "--instance", "b", "--quiet"}, {"TOLVANE_INSTANCE=a"});
    EXPECT_NE(r.status, 2) << r.err;
    EXPECT_NE(r.err.rfind("error: ", 0), 0u) << r.err;
}

TEST_F(CliBinary, EnvironmentShownInHelp) {
    // The help shows the value that TOLVANE_CONFIG has in the environment of this run.
    Result r = run({"--help"}, {"TOLVANE_CONFIG=/tmp/x.yml"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("[env: TOLVANE_CONFIG=/tmp/x.yml]"), std::string::npos) << r.out;
}

}  // namespace
