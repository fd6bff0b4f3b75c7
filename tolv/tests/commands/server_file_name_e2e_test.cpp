// Names from the service that `issue attachment get` and `article pull` would write to of their
// own accord, end to end: the real binary against the loopback fake YouTrack, files in a real
// temporary directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fake_youtrack/server.hpp"
#include "support/tolv_runner.hpp"

namespace {

namespace fs = std::filesystem;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using tolv::testing::describe;
using tolv::testing::entries;
using tolv::testing::read_file;
using tolv::testing::RunOptions;
using tolv::testing::RunResult;
using tolv::testing::Sandbox;

const std::string kRightToLeftOverride = "\xe2\x80\xae";
const std::string kArabicLetterMark = "\xd8\x9c";

// DEMO-4 holds attachments with awkward names; each article's readable id is awkward as well.
class ServerFileNameE2e : public ::testing::Test {
protected:
    ServerFileNameE2e() {
        Fixture f = Fixture::basic();
        f.issue("DEMO", "Files")
            .attachment("a" + kRightToLeftOverride + "gpj.exe", "exe")
            .attachment("C:evil.txt", "evil")
            .attachment("NUL.txt", "device")
            .attachment("report.", "shortened");
        f.article("C:evil", "DEMO", "Drive", "drive\n");
        f.article("KB" + kArabicLetterMark + "-1", "DEMO", "Mark", "mark\n");
        server = std::make_unique<FakeYouTrack>(f);
        sandbox.add_instance("main", server->base_url(), server->token());
        work = sandbox.dir() / "work";
        fs::create_directories(work / "dl");
    }

    RunResult tolv(std::vector<std::string> args) {
        RunOptions options;
        options.cwd = work;
        return sandbox.tolv(std::move(args), options);
    }

    // Pulls by the internal id, which is an ordinary name.
    RunResult pull(const std::string& readable) {
        const std::string id = server->with_store([&](fake_youtrack::Store& s) {
            return s.articles[*s.find_article(readable)]["id"].get<std::string>();
        });
        return tolv({"article", "pull", id});
    }

    std::size_t file_requests() { return server->requests_for("/api/files/").size(); }

    static std::string refused(const std::string& shown, const std::string& option) {
        return "Error: refusing to use '" + shown + "' from the server as a file name; pass " + option + " <path>\n";
    }

    Sandbox sandbox;
    std::unique_ptr<FakeYouTrack> server;
    fs::path work;
};

TEST_F(ServerFileNameE2e, NamesThatReorderTheirTextAreRefused) {
    const RunResult get = tolv({"issue", "attachment", "get", "DEMO-4", "a" + kRightToLeftOverride + "gpj.exe"});
    EXPECT_EQ(get.status, 1) << describe(get);
    EXPECT_EQ(get.err, refused("a<U+202E>gpj.exe", "--output"));
    const RunResult pulled = pull("KB" + kArabicLetterMark + "-1");
    EXPECT_EQ(pulled.status, 1) << describe(pulled);
    EXPECT_EQ(pulled.err, refused("KB<U+061C>-1.md", "--out"));
    EXPECT_EQ(entries(work), std::vector<std::string>{"dl"});
    EXPECT_EQ(file_requests(), 0u);
}

// Windows reads "C:evil.txt" as "evil.txt" in the current directory of drive C:, "NUL.txt" as
// a device and "report." as "report"; other systems take each as the name it is.
TEST_F(ServerFileNameE2e, NamesWindowsReadsAsSomethingElseAreRefusedThereOnly) {
    const std::vector<std::vector<std::string>> gets = {
        {"C:evil.txt"}, {"C:evil.txt", "--output", "dl"}, {"NUL.txt"}, {"report."}};
#ifdef _WIN32
    // A drive-relative name lands in the current directory of drive C:, which depends on how the
    // program was started (Wine takes the working directory): both places must stay empty.
    const fs::path drive_relative_txt = fs::absolute("C:evil.txt");
    const fs::path drive_relative_md = fs::absolute("C:evil.md");
    ASSERT_FALSE(fs::exists(drive_relative_txt)) << drive_relative_txt << " is left from an earlier run";
    ASSERT_FALSE(fs::exists(drive_relative_md)) << drive_relative_md << " is left from an earlier run";
    for (const auto& args : gets) {
        std::vector<std::string> command{"issue", "attachment", "get", "DEMO-4"};
        command.insert(command.end(), args.begin(), args.end());
        const RunResult r = tolv(command);
        EXPECT_EQ(r.status, 1) << describe(r);
        EXPECT_EQ(r.err, refused(args[0], "--output"));
    }
    const RunResult pulled = pull("C:evil");
    EXPECT_EQ(pulled.status, 1) << describe(pulled);
    EXPECT_EQ(pulled.err, refused("C:evil.md", "--out"));
    EXPECT_EQ(entries(work), std::vector<std::string>{"dl"});
    EXPECT_TRUE(fs::is_empty(work / "dl"));
    EXPECT_FALSE(fs::exists(drive_relative_txt));
    EXPECT_FALSE(fs::exists(drive_relative_md));
    EXPECT_EQ(file_requests(), 0u);
#else
    for (const auto& args : gets) {
        std::vector<std::string> command{"issue", "attachment", "get", "DEMO-4"};
        command.insert(command.end(), args.begin(), args.end());
        const RunResult r = tolv(command);
        EXPECT_EQ(r.status, 0) << describe(r);
    }
    EXPECT_EQ(pull("C:evil").status, 0);
    EXPECT_EQ(entries(work), (std::vector<std::string>{"C:evil.md", "C:evil.txt", "NUL.txt", "dl", "report."}));
    EXPECT_EQ(read_file(work / "C:evil.txt"), "evil");
    EXPECT_EQ(read_file(work / "dl" / "C:evil.txt"), "evil");
    EXPECT_EQ(read_file(work / "NUL.txt"), "device");
    EXPECT_EQ(read_file(work / "report."), "shortened");
#endif
}

}  // namespace
