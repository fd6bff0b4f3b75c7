// The real `tolv` binary: streams and exit statuses of parsing, end to end.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tolv/build_info.hpp"

namespace {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class CliBinary : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tolv-cli-binary-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Runs the binary with `args` and only the given environment (plus an empty HOME).
    Result run(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
        std::filesystem::path out = dir_ / "out";
        std::filesystem::path err = dir_ / "err";
        env.push_back("HOME=" + dir_.string());
        env.push_back("NO_COLOR=1");
        std::vector<std::string> argv_s{TOLV_BINARY};
        argv_s.insert(argv_s.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argv_s) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        pid_t pid = fork();
        if (pid == 0) {
            FILE* o = std::fopen(out.c_str(), "w");
            FILE* e = std::fopen(err.c_str(), "w");
            if (o == nullptr || e == nullptr) _exit(127);
            dup2(fileno(o), 1);
            dup2(fileno(e), 2);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        Result r;
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }

    std::filesystem::path dir_;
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

TEST_F(CliBinary, BareRootAndGroupsShowHelpOnStderrWithStatus2) {
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"auth"}, {"project", "vcs"}}) {
        Result r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("Usage: tolv"), std::string::npos) << r.err;
    }
}

TEST_F(CliBinary, UsageErrorsOnStderrWithStatus2) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"list", "--version"}, {"list", "-q", "x", "-s", "y"}, {"issue", "history", "A-1", "--limit", "five"}}) {
        Result r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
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
    Result r = run({"--help"}, {"TOLVANE_CONFIG=/tmp/x.yml"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("[env: TOLVANE_CONFIG=/tmp/x.yml]"), std::string::npos) << r.out;
}

}  // namespace
