// End-to-end tests of `open`: the real binary, and a stand-in browser launcher that records the
// arguments it was given.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/tolv_runner.hpp"

namespace fs = std::filesystem;
using namespace tolv::testing;

class OpenE2E : public ::testing::Test {
protected:
    RunResult open(std::vector<std::string> args, const std::string& path) const {
        args.insert(args.begin(), {TOLV_BINARY, "open"});
        return run_process(std::move(args),
                           {"PATH=" + path, "HOME=" + s.dir().string(), "XDG_CONFIG_HOME=" + (s.dir() / "config").string()}, {});
    }
    Sandbox s;
};

TEST_F(OpenE2E, PrintsTheAddressWithoutAToken) {
    s.add_instance("work", "https://yt.example//", "");
    const auto r = open({"ABC-1"}, "/usr/bin:/bin");
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "https://yt.example/issue/ABC-1\n");

    s.add_instance("work", "", "token");
    const auto empty = open({"ABC-1"}, "/usr/bin:/bin");
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "Error: url not set; run 'tolv auth login --base-url <url>'\n");
}

TEST_F(OpenE2E, BrowserLauncherGetsTheUrlAsOneArgument) {
    TOLV_SKIP_ON_WINDOWS("the stand-in launcher is a shell script found on PATH; Windows launches through the command "
                         "interpreter's start, which would open a real browser (its quoting has tests of its own)");
    // A URL that a shell would split, substitute and unquote.
    s.add_instance("work", "https://yt.example/a;b", "t");
    const std::string id = "X-1;$(touch pwned)'\"` |&";
    const std::string url = "https://yt.example/a;b/issue/" + id;
    const fs::path bin = s.dir() / "launcher";
    const fs::path record = s.dir() / "argv";
    write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + record.string() + ".tmp' && mv '" + record.string() +
                                     ".tmp' '" + record.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);

    const auto r = open({id, "--browser"}, bin.string() + ":/usr/bin:/bin");
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, url + "\n");
    // The launcher is not waited for; on a loaded machine its shell may take seconds to start.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(record) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(read_file(record), url + std::string(1, '\0'));
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(s.dir() / "pwned"));

    const fs::path nothing = s.dir() / "empty";
    fs::create_directories(nothing);
    const auto missing = open({"ABC-1", "--browser"}, nothing.string());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "Error: spawn start https://yt.example/a;b/issue/ABC-1\n\nCaused by:\n    No such file or "
                           "directory (os error 2)\n");
}
