#ifdef _WIN32
// Output on a real console, read back from its screen: the tests' helper runs a program on a
// hidden console of its own and reports what the screen shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fake_youtrack/server.hpp"
#include "platform/process.hpp"
#include "support/tolv_runner.hpp"

namespace {

namespace fs = std::filesystem;
using tolv::testing::describe;
using tolv::testing::RunOptions;
using tolv::testing::RunResult;
using tolv::testing::Sandbox;

fs::path helper() { return tolv::platform::current_executable().parent_path() / "windows-helper.exe"; }

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out.push_back(digits[static_cast<unsigned char>(c) >> 4]);
        out.push_back(digits[static_cast<unsigned char>(c) & 0xF]);
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// What the helper reported: its first lines, then the rows of the screen.
struct Screen {
    RunResult run;
    std::vector<std::string> lines;
    bool has_row(const std::string& text) const { return std::find(lines.begin(), lines.end(), text) != lines.end(); }
};

// Runs `program` on a console, typing `answer` once the screen shows `wait_for` (when given).
Screen on_console(const Sandbox& sandbox, std::vector<std::string> program, const std::string& wait_for = "",
                  const std::string& answer = "") {
    std::vector<std::string> argv = {helper().string(), "console", wait_for, answer};
    argv.insert(argv.end(), program.begin(), program.end());
    RunOptions options;
    options.deadline = std::chrono::seconds(90);
    Screen screen;
    screen.run = tolv::testing::run_process(
        std::move(argv), {"HOME=" + sandbox.dir().string(), "XDG_CONFIG_HOME=" + (sandbox.dir() / "config").string()},
        options);
    screen.lines = lines_of(screen.run.out);
    return screen;
}

const std::string kNoCharacter = "\xEF\xBF\xBD";  // U+FFFD, what a console shows for broken UTF-8

// A character whose bytes reach the console in separate writes shows whole, and what is still
// held when the program ends, an unended line, shows too.
TEST(ConsoleOutput, CharactersCutBetweenWritesShowWholeAndTheLastLineShowsAtTheEnd) {
    Sandbox sandbox;
    const Screen screen = on_console(sandbox, {helper().string(), "print", hex("Caf\xC3"), hex("\xA9 \xE6"),
                                               hex("\x9D\xB1\xE4\xBA\xAC \xF0\x9F"), hex("\x98\x80\n"),
                                               hex("last line, unended \xC3\xA9")});
    ASSERT_EQ(screen.run.status, 0) << describe(screen.run);
    const std::vector<std::string> expected = {"mode kept", "Caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80",
                                               "last line, unended \xC3\xA9"};
    EXPECT_EQ(screen.lines, expected) << describe(screen.run);
}

// The real program: a table and an error message with text beyond ASCII, on standard output
// and standard error, and a question that shows before its answer is read.
TEST(ConsoleOutput, TolvShowsTablesErrorsAndQuestionsWhole) {
    const std::string summary = "Caf\xC3\xA9 in \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80 with a summary long enough to "
                                "fill every column of the console";
    fake_youtrack::Fixture f;
    f.me("alice", "Alice");
    f.project("DEMO", "Demo");
    f.project_field("DEMO", {{"name", "Assignee"}, {"type", "user[1]"}});
    f.issue("DEMO", summary).assignee("alice");
    f.issue("DEMO", "Na\xC3\xAFve r\xC3\xA9sum\xC3\xA9").assignee("alice");
    fake_youtrack::FakeYouTrack server(std::move(f));
    Sandbox sandbox;
    sandbox.add_instance("main", server.base_url(), server.token());

    const Screen list = on_console(sandbox, {TOLV_BINARY, "list"});
    ASSERT_EQ(list.run.status, 0) << describe(list.run);
    EXPECT_EQ(list.run.out.find(kNoCharacter), std::string::npos) << list.run.out;
    EXPECT_NE(list.run.out.find("Caf\xC3\xA9 in \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80"), std::string::npos) << list.run.out;
    EXPECT_NE(list.run.out.find("Na\xC3\xAFve r\xC3\xA9sum\xC3\xA9"), std::string::npos) << list.run.out;
    EXPECT_TRUE(list.has_row("mode kept")) << list.run.out;
    // The table's rows follow each other without an empty line between them.
    const auto first = std::find_if(list.lines.begin(), list.lines.end(), [](const std::string& l) { return l.starts_with("+"); });
    const auto last = std::find_if(list.lines.rbegin(), list.lines.rend(), [](const std::string& l) { return l.starts_with("+"); });
    ASSERT_NE(first, list.lines.end()) << list.run.out;
    EXPECT_TRUE(std::none_of(first, last.base(), [](const std::string& l) { return l.empty(); })) << list.run.out;

    const Screen usage = on_console(sandbox, {TOLV_BINARY, "caf\xC3\xA9"});
    EXPECT_EQ(usage.run.status, 2) << describe(usage.run);
    EXPECT_NE(usage.run.out.find("'caf\xC3\xA9'"), std::string::npos) << usage.run.out;
    EXPECT_EQ(usage.run.out.find(kNoCharacter), std::string::npos) << usage.run.out;

    const Screen question = on_console(sandbox, {TOLV_BINARY, "issue", "delete", "DEMO-1"}, "Delete issue DEMO-1? [y/N]", "n");
    EXPECT_EQ(question.run.status, 0) << describe(question.run);
    EXPECT_EQ(question.lines.at(0), "seen") << question.run.out;
    EXPECT_TRUE(question.has_row("Aborted.")) << question.run.out;
    for (const auto& r : server.requests()) EXPECT_NE(r.method, "DELETE") << r.target;
}

}  // namespace
#endif
