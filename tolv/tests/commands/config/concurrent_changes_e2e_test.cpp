// Commands that change the configuration at the same moment: every change must survive. Each
// round starts two real binaries at once on the same instance file.
//
// A command reads the instance file, changes it and writes it back; without the lock, another
// command's write in between is lost. That span is short next to the jitter of two starts, so
// the instance file of every round carries a long comment: each read parses the whole file,
// which keeps a command's read and its write far enough apart that commands without the lock
// lose an update in about half the rounds or more, and ten rounds catch it. The comment costs
// some tens of milliseconds a start; the writes drop it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_youtrack/server.hpp"
#include "support/tolv_runner.hpp"

namespace {

using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using tolv::testing::describe;
using tolv::testing::read_file;
using tolv::testing::RunOptions;
using tolv::testing::RunResult;
using tolv::testing::Sandbox;

constexpr int kRounds = 10;

// Half a mebibyte of comment lines, well under the size limit of a configuration file.
std::string long_comment() {
    std::string line = "# " + std::string(77, 'x') + "\n";
    std::string text;
    for (int i = 0; i < 6'500; ++i) text += line;
    return text;
}

// Runs both commands at the same time and returns their results.
std::pair<RunResult, RunResult> at_once(const std::function<RunResult()>& a, const std::function<RunResult()>& b) {
    RunResult first, second;
    std::thread other([&] { second = b(); });
    first = a();
    other.join();
    return {first, second};
}

TEST(ConcurrentChangesE2E, TwoConfigSetsOfDifferentKeysBothLand) {
    Sandbox s;
    const std::string comment = long_comment();
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        s.add_instance("work", "https://yt.example", "perm:token", true, comment);
        const std::string sprint = "Sprint " + std::to_string(round);
        const std::string board = "Board " + std::to_string(round);
        const auto [a, b] = at_once([&] { return s.tolv({"config", "set", "sprint", sprint}); },
                                    [&] { return s.tolv({"config", "set", "board", board}); });
        ASSERT_EQ(a.status, 0) << describe(a);
        ASSERT_EQ(b.status, 0) << describe(b);
        ASSERT_EQ(read_file(s.instance_file("work")), "url: https://yt.example\ntoken: perm:token\ndefault_sprint: " +
                                                          sprint + "\nboard_name: " + board + "\n");
    }
    // The lock file is no instance.
    const RunResult list = s.tolv({"auth", "list", "--json"});
    EXPECT_EQ(list.out, "[\n  {\n    \"name\": \"work\",\n    \"default\": true\n  }\n]\n") << describe(list);
}

TEST(ConcurrentChangesE2E, ALoginAndAConfigSetBothLand) {
    FakeYouTrack server(Fixture().me("jdoe", "John Doe"));
    Sandbox s;
    const std::string comment = long_comment();
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        s.add_instance("work", server.base_url(), "old-token", true, comment);
        const std::string sprint = "Sprint " + std::to_string(round);
        RunOptions with_token;
        with_token.input = server.token() + "\n";
        const auto [login, set] = at_once(
            [&] { return s.tolv({"auth", "login", "--base-url", server.base_url(), "--instance", "work"}, with_token); },
            [&] { return s.tolv({"config", "set", "sprint", sprint}); });
        ASSERT_EQ(login.status, 0) << describe(login);
        ASSERT_EQ(set.status, 0) << describe(set);
        ASSERT_EQ(read_file(s.instance_file("work")),
                  "url: " + server.base_url() + "\ntoken: " + server.token() + "\ndefault_sprint: " + sprint + "\n");
    }
}

}  // namespace
