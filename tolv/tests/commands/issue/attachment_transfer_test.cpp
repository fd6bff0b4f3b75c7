// `tolv issue attachment get` in-process with short time limits: a download is bound by the
// stall limit, not by the request timeout, and a stalled one leaves nothing behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/issue/attachment/attachment.hpp"
#include "fake_youtrack/server.hpp"
#include "support/failure.hpp"
#include "support/test_context.hpp"

namespace {

namespace attachment = tolv::commands::issue::attachment;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fault;
using fake_youtrack::Fixture;
using tolv::testing::entries;
using tolv::testing::failure;
using tolv::testing::read_file;
using tolv::testing::TestContext;
using tolv::testing::write_file;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(AttachmentTransfer, ARunKeepsTheTenSecondLimits) {
    FakeYouTrack server;
    TestContext t(server);
    EXPECT_EQ(t.ctx.client_options().timeout, 10s);
    EXPECT_EQ(t.ctx.client_options().stall_limit, 10s);
}

TEST(AttachmentTransfer, SlowTransferThatKeepsMovingSucceedsAStalledOneFails) {
    Fixture f = Fixture::basic();
    f.issue("DEMO", "Files").attachment("notes.txt", "first line\n", "text/plain");
    FakeYouTrack server(f);
    const std::string url = server.with_store([](fake_youtrack::Store& s) {
        return s.issues.back().data["attachments"][0]["url"].get<std::string>();
    });
    const std::string path = url.substr(0, url.find('?'));
    TestContext t(server);
    // Short limits, yet long enough for the listing request before each download on a loaded
    // machine, and a stall limit far above the pauses of the slow transfer below.
    t.ctx.set_time_limits(2s, 2s);
    const fs::path work = t.sandbox.dir() / "work";
    fs::create_directories(work);
    write_file(work / "notes.txt", "keep me");

    // Twelve pieces 250 ms apart: past the request timeout, never the stall limit without a byte.
    std::string slow;
    for (int i = 0; i < 12 * 1000; ++i) slow += static_cast<char>('a' + i % 26);
    server.with_store([&](fake_youtrack::Store& s) {
        s.issues.back().data["attachments"][0]["size"] = slow.size();
        s.changed();
    });
    server.fault("GET", path, Fault::paced(slow, 1000, 250ms));
    attachment::get::run(t.ctx, {.issue_id = "DEMO-4", .name = "notes.txt", .output = work / "slow.bin"});
    EXPECT_TRUE(read_file(work / "slow.bin") == slow);

    server.fault("GET", path, Fault::stalled("first", 1'000'000));
    const auto chain =
        failure([&] { attachment::get::run(t.ctx, {.issue_id = "DEMO-4", .name = "notes.txt", .output = work / "notes.txt"}); });
    EXPECT_EQ(chain, (std::vector<std::string>{"download " + url,
                                               "transport error to " + server.base_url() + url +
                                                   ": transfer stalled: no data moved for 2 s",
                                               "transfer stalled: no data moved for 2 s"}));
    EXPECT_EQ(read_file(work / "notes.txt"), "keep me");
    EXPECT_EQ(entries(work), (std::vector<std::string>{"notes.txt", "slow.bin"}));
}

}  // namespace
