// `tolv issue attachment get` run in-process on the command context.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "commands/issue/attachment/attachment.hpp"
#include "fake_youtrack/server.hpp"
#include "support/failure.hpp"
#include "support/test_context.hpp"

namespace {

namespace attachment = tolv::commands::issue::attachment;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using tolv::testing::TestContext;
using tolv::testing::TestContextOptions;
using tolv::testing::tree;
namespace fs = std::filesystem;

// A dry run lists the attachments to find the one asked for, then tells where it would save it
// and downloads nothing: no file changes or comes into being. A name from the server that is no
// file name is refused as without the dry run.
TEST(AttachmentGet, DryRunDownloadsNothingAndWritesNoFile) {
    Fixture f = Fixture::basic();
    f.issue("DEMO", "Files")
        .attachment("report.pdf", std::string(1536, 'p'), "application/pdf")
        .attachment("../x", "climbs out", "text/plain");
    FakeYouTrack server(f);
    struct Case {
        const char* what;
        std::string name;
        std::string output;  // below the work directory
        bool quiet;          // the line is the command's result: quiet mode prints it too
        fs::path saved;      // where the file would go, below the work directory; empty: refused
    };
    const Case cases[] = {
        {"--output names the file", "report.pdf", "report.pdf", false, "report.pdf"},
        {"--output names a directory, quiet", "report.pdf", "dl", true, fs::path("dl") / "report.pdf"},
        {"a name from the server that leaves the directory", "../x", "dl", false, {}},
    };
    for (const auto& c : cases) {
        TestContextOptions options;
        options.globals.dry_run = true;
        options.globals.quiet = c.quiet;
        TestContext t(server, options);
        const fs::path work = t.sandbox.dir() / "work";
        tolv::testing::write_file(work / "report.pdf", "the user's own report");
        tolv::testing::write_file(work / "dl" / "report.pdf", "another of the user's reports");
        const auto before = tree(t.sandbox.dir());
        server.clear_requests();

        const tolv::cli::IssueAttachmentGetArgs args{.issue_id = "DEMO-4", .name = c.name, .output = work / c.output};
        if (c.saved.empty()) {
            EXPECT_EQ(tolv::testing::failure([&] { attachment::get::run(t.ctx, args); }),
                      tolv::testing::Chain{"refusing to use '../x' from the server as a file name; pass --output <path>"})
                << c.what;
            EXPECT_EQ(t.out(), "") << c.what;
        } else {
            attachment::get::run(t.ctx, args);
            EXPECT_EQ(t.out(), "DRY-RUN: would save report.pdf (1.50 KB) to " + (work / c.saved).string() + "\n") << c.what;
        }
        EXPECT_EQ(server.requests_for("/api/issues/DEMO-4/attachments").size(), 1u) << c.what;
        EXPECT_EQ(server.requests_for("/api/files/").size(), 0u) << c.what;
        EXPECT_EQ(server.requests().size(), 1u) << c.what;
        EXPECT_EQ(tree(t.sandbox.dir()), before) << c.what;
    }
}

// A download whose length is not the size the listing gives (a transfer cut short by a gateway,
// an error object in place of the file) is not the file: it replaces nothing and creates nothing.
TEST(AttachmentGet, ADownloadOfAnotherSizeThanListedIsRefused) {
    Fixture f = Fixture::basic();
    f.issue("DEMO", "Files").attachment("att.txt", "eleven byte", "text/plain");
    FakeYouTrack server(f);
    const std::string url = server.with_store([](fake_youtrack::Store& s) {
        return s.issues.back().data["attachments"][0]["url"].get<std::string>();
    });
    const std::string path = url.substr(0, url.find('?'));
    const struct {
        const char* what;
        std::string body;
        std::string content_type;
    } answers[] = {
        {"cut short", "ele", "text/plain"},
        {"an error object", R"({"error":"Forbidden"})", "application/json"},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.what);
        TestContext t(server);
        const fs::path work = t.sandbox.dir() / "work";
        tolv::testing::write_file(work / "exists.bin", "the user's own bytes\n");
        const auto before = tree(work);
        for (const fs::path& output : {work / "exists.bin", work / "new.bin"}) {
            server.fault("GET", path, fake_youtrack::Fault::raw(200, {{"Content-Type", answer.content_type}}, answer.body));
            EXPECT_EQ(tolv::testing::failure([&] {
                          attachment::get::run(t.ctx, {.issue_id = "DEMO-4", .name = "att.txt", .output = output});
                      }),
                      (tolv::testing::Chain{"download " + url, fmt::format("the download is {} bytes, the listing says 11",
                                                                           answer.body.size())}));
            EXPECT_EQ(t.out(), "");
        }
        EXPECT_EQ(tree(work), before);
        EXPECT_EQ(tolv::testing::read_file(work / "exists.bin"), "the user's own bytes\n");
    }
}

}  // namespace
