#ifdef _WIN32
// Starting programs on Windows, tried with real processes: arguments that survive the C
// runtime's splitting, the browser launch line read by the real command interpreter, the
// password prompt without a console, and a running program that replaces its own file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/command_line_windows.hpp"
#include "platform/process.hpp"
#include "youtrack_client/error.hpp"
#include "youtrack_client/win32.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tolv::platform;
using ::testing::HasSubstr;
using youtrack_client::win32::to_utf8;
using youtrack_client::win32::to_wide;

fs::path helper() { return current_executable().parent_path() / "windows-helper.exe"; }

class TempDir {
public:
    TempDir() {
        std::random_device random;
        path_ = fs::temp_directory_path() / (L"tolv-test-" + std::to_wstring(random()));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `application` with the raw command line `line` in `directory` (empty: this program's),
// feeding `input` to its standard input, and returns what it wrote to standard output.
std::string run_raw(const std::wstring& application, std::wstring line, const std::string& input = "",
                    const fs::path& directory = {}) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_read, out_write, in_read, in_write;
    EXPECT_TRUE(::CreatePipe(&out_read, &out_write, &inheritable, 0));
    EXPECT_TRUE(::CreatePipe(&in_read, &in_write, &inheritable, 0));
    ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read;
    startup.hStdOutput = out_write;
    startup.hStdError = out_write;
    PROCESS_INFORMATION info{};
    const BOOL started = ::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                          nullptr, directory.empty() ? nullptr : directory.c_str(), &startup, &info);
    EXPECT_TRUE(started) << to_utf8(line);
    ::CloseHandle(out_write);
    ::CloseHandle(in_read);
    DWORD written = 0;
    if (!input.empty()) ::WriteFile(in_write, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    ::CloseHandle(in_write);
    std::string out;
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(out_read, buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
    ::CloseHandle(out_read);
    if (started) {
        ::WaitForSingleObject(info.hProcess, INFINITE);
        ::CloseHandle(info.hThread);
        ::CloseHandle(info.hProcess);
    }
    return out;
}

TEST(WindowsArguments, EveryArgumentArrivesUnchanged) {
    const std::vector<std::string> args = {
        "plain", "two words", "", "say \"hi\"", "C:\\path\\", "C:\\path with space\\", "back\\\\\"slash", "tab\there",
        "\\\\server\\share", "%PATH%", "caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80", "a&b|c<d>e^f",
    };
    std::vector<std::string> with_command = {"args"};
    with_command.insert(with_command.end(), args.begin(), args.end());
    const Captured run = run_captured(helper(), with_command);
    ASSERT_TRUE(run.success()) << run.status_text() << run.err;
    std::string expected;
    for (const auto& a : args) expected += std::to_string(a.size()) + ":" + a + "\n";
    EXPECT_EQ(run.out, expected);
}

TEST(WindowsArguments, QuotingFollowsTheRuntimeRules) {
    struct Case {
        std::wstring arg, quoted;
    };
    const Case cases[] = {
        {L"plain", L"plain"},
        {L"", L"\"\""},
        {L"a b", L"\"a b\""},
        {L"a\\b", L"a\\b"},
        {L"a\\ b\\", L"\"a\\ b\\\\\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"x\\\"y", L"\"x\\\\\\\"y\""},
    };
    for (const auto& c : cases) EXPECT_EQ(windows::quote_argument(c.arg), c.quoted) << to_utf8(c.arg);
}

TEST(WindowsCapturedRun, ExitStatusOutputAndStartFailures) {
    const Captured failed = run_captured(helper(), {"exit", "3"});
    EXPECT_FALSE(failed.success());
    EXPECT_EQ(failed.exit_code, 3);
    EXPECT_EQ(failed.status_text(), "exit code: 3");
    try {
        run_captured(helper().parent_path() / "no-such-program.exe", {"--version"});
        ADD_FAILURE() << "a missing program was started";
    } catch (const youtrack_client::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("(os error 2)"));
    }
}

// Runs the browser launch line with "echo" in place of "start" in `directory`: the interpreter
// prints the URL exactly as "start" would receive it. Output in UTF-16 (/U) so that nothing
// passes through a code page.
std::string echoed_url(const std::string& url, const fs::path& directory = {}) {
    const std::wstring cmd = windows::command_interpreter();
    const std::wstring line = windows::quote_argument(cmd) + L" /U " + windows::cmd_builtin_arguments(L"echo", url);
    const std::string out = run_raw(cmd, line, "", directory);
    EXPECT_EQ(out.size() % 2, 0u) << url;
    return to_utf8(std::wstring(reinterpret_cast<const wchar_t*>(out.data()), out.size() / 2));
}

TEST(WindowsBrowserLaunch, TheInterpreterReceivesTheUrlUnchanged) {
    ASSERT_TRUE(::SetEnvironmentVariableW(L"TOLV_TEST_VAR", L"EXPANDED"));
    const std::string urls[] = {
        "https://yt.example.com/issue/ABC-1",
        "https://h/issue/A&calc.exe",
        "https://h/issue/A|more&&echo pwned||x",
        "https://h/issue/<in>out>>append 2>&1",
        "https://h/issue/^caret^^",
        "https://h/issue/%20%C3%BC/%TOLV_TEST_UNSET%/%%/100%",
        "https://h/issue/!TOLV_TEST_VAR!",
        "https://h/issue/\"quoted & \"unbalanced",
        "https://h/issue/(group) & (x)",
        "https://h/issue/with spaces,commas;semicolons=equals",
        "https://h\xC3\xB6st.example/issue/\xE6\x9D\xB1\xE4\xBA\xAC-\xF0\x9F\x98\x80",
        "https://h/issue/trailing^",
        "https://h/issue/trailing%",
    };
    for (const auto& url : urls) EXPECT_EQ(echoed_url(url), "\"\" " + url + "\r\n");
}

// A separator, a redirection or a quote right after "%", "%%", "%^" or a variable reference:
// the escape of the character after "%" and the character's own escape must not cancel out.
// Each case tries to make a directory or file beside it; none may appear, and the interpreter
// hands on the URL as it is.
TEST(WindowsBrowserLaunch, NoCharacterAfterAPercentSignStartsASecondCommand) {
    ASSERT_TRUE(::SetEnvironmentVariableW(L"TOLV_TEST_VAR", L"EXPANDED"));
    TempDir dir;
    const std::string ids[] = {
        "X-1%&mkdir INJ",    "X-2%|mkdir INJ",       "X-3%>INJ",           "X-4%%&mkdir INJ",    "X-5%^&mkdir INJ",
        "X-6%&&mkdir INJ",   "X-7%||mkdir INJ",      "X-8%>>INJ",          "X-9%<INJ&mkdir INJ", "X-10%)&mkdir INJ",
        "X-11%\"&mkdir INJ", "X-12\"%&mkdir INJ\"",  "X-13%%%&mkdir INJ",  "X-14%^^|mkdir INJ",  "X-15^%&mkdir INJ",
        "X-16%!&mkdir INJ",  "X-17!%&mkdir INJ",     "X-18%TOLV_TEST_UNSET%&mkdir INJ",
        "X-19!TOLV_TEST_VAR!&mkdir INJ",             "X-20%%TOLV_TEST_UNSET%%|mkdir INJ",
    };
    std::vector<std::string> urls = {"https://yt.example.com/p%&mkdir INJ/issue/X-1"};
    for (const auto& id : ids) urls.push_back("https://yt.example.com/issue/" + id);
    for (const auto& url : urls) {
        EXPECT_EQ(echoed_url(url, dir.path()), "\"\" " + url + "\r\n");
        EXPECT_TRUE(fs::is_empty(dir.path())) << url;
        for (const auto& made : fs::directory_iterator(dir.path())) fs::remove_all(made.path());
    }
    // Wine's interpreter expands a set variable after it has removed the escapes (see below):
    // there the text changes, but still no second command runs.
    for (const std::string id : {"X-21%TOLV_TEST_VAR%&mkdir INJ", "X-22%TOLV_TEST_VAR%%&mkdir INJ"}) {
        echoed_url("https://yt.example.com/issue/" + id, dir.path());
        EXPECT_TRUE(fs::is_empty(dir.path())) << id;
    }
}

// Windows' interpreter expands "%NAME%" before it reads escapes, so "%" is kept from naming a
// set variable by the caret after it. Wine's interpreter removes escapes before it expands, so
// there the reference cannot be kept as text: the case is for Windows.
TEST(WindowsBrowserLaunch, ReferencesToSetVariablesStayText) {
    if (::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        GTEST_SKIP() << "Wine's command interpreter expands variables after removing escapes";
    ASSERT_TRUE(::SetEnvironmentVariableW(L"TOLV_TEST_VAR", L"EXPANDED"));
    const std::string url = "https://h/issue/%PATH%/%TOLV_TEST_VAR%/%%TOLV_TEST_VAR%%/A%PATH%B";
    EXPECT_EQ(echoed_url(url), "\"\" " + url + "\r\n");
}

TEST(WindowsBrowserLaunch, ControlCharactersArePercentEncoded) {
    EXPECT_EQ(windows::cmd_escape("a\nb\tc\x7F"), L"a%^0Ab%^09c%^7F");
}

// "start" reads its target once more: what would end or split it there is percent-encoded, and
// the rest (the interpreter's own specials among them) is left to the interpreter's escaping.
TEST(WindowsBrowserLaunch, WhatEndsOrSplitsTheTargetOfStartIsPercentEncoded) {
    EXPECT_EQ(windows::start_target("https://h/issue/a b;c,d=e\"f\tg\r\n%h&i^j!k|l\xC3\xBC"),
              "https://h/issue/a%20b%3Bc%2Cd%3De%22f%09g%0D%0A%h&i^j!k|l\xC3\xBC");
}

TEST(WindowsSecretPrompt, WithoutAConsoleOneLineOfStandardInputIsTheAnswer) {
    const std::wstring app = helper().wstring();
    const std::wstring line = windows::command_line(app, {"secret", "API token: "});
    EXPECT_EQ(run_raw(app, line, "s3cret tok\xC3\xA9n\r\nnext line\r\n"), "[s3cret tok\xC3\xA9n]\n");
    EXPECT_EQ(run_raw(app, line, "last line without end"), "[last line without end]\n");
    EXPECT_THAT(run_raw(app, line, ""), HasSubstr("end of input before a line was read"));
}

// Waits until `done` holds, for at most a minute (the remover runs after the program ended).
template <class Condition>
bool eventually(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

TEST(WindowsSelfReplace, TheRunningProgramIsReplacedAndItsOldFileRemoved) {
    TempDir dir;
    const fs::path tool = dir.path() / "tool.exe";
    const fs::path staged = dir.path() / "tool.new";
    fs::copy_file(helper(), tool);
    // The new program is the same one with bytes appended, which Windows ignores when it runs it.
    std::string new_bytes = read_file(helper()) + "new build";
    std::ofstream(staged, std::ios::binary) << new_bytes;

    const Captured run = run_captured(tool, {"replace", to_utf8(staged.wstring())});
    ASSERT_TRUE(run.success()) << run.status_text() << run.err;
    EXPECT_EQ(run.out, "replaced\n");
    EXPECT_EQ(read_file(tool), new_bytes);
    EXPECT_FALSE(fs::exists(staged));
    const Captured again = run_captured(tool, {"args", "x"});
    EXPECT_EQ(again.out, "1:x\n");
    const bool old_removed = eventually([&] {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(dir.path())) count += entry.path().filename() != "tool.exe";
        return count == 0;
    });
    EXPECT_TRUE(old_removed);
}

TEST(WindowsSelfReplace, AMissingNewFileKeepsTheOldProgram) {
    TempDir dir;
    const fs::path tool = dir.path() / "tool.exe";
    fs::copy_file(helper(), tool);
    const std::string old_bytes = read_file(tool);
    const Captured run = run_captured(tool, {"replace", to_utf8((dir.path() / "missing.new").wstring())});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.err, HasSubstr("(os error 2)"));
    EXPECT_EQ(read_file(tool), old_bytes);
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(dir.path())) entries.push_back(entry.path().filename());
    EXPECT_EQ(entries, std::vector<fs::path>{"tool.exe"});
}

}  // namespace
#endif
