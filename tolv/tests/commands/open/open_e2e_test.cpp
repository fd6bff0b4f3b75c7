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

#ifdef _WIN32
// Under Wine the browser launch can be followed to its end: the interpreter's "start" hands the
// address to Wine's browser launcher, which runs the Unix program that the registry value
// HKCU\Software\Wine\WineBrowser\Browsers names. A stand-in there records what it was given.
class WineBrowser {
public:
    WineBrowser() {
        using UnixName = char*(CDECL*)(const wchar_t*);
        const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
            ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
        if (unix_name == nullptr) return;
        dir_.emplace();
        record_ = dir_->dir() / "argv";
        auto unix_path = [&](const fs::path& path) {
            char* name = unix_name(path.c_str());
            const std::string text = name ? name : "";
            ::HeapFree(::GetProcessHeap(), 0, name);
            return text;
        };
        const std::string record = unix_path(record_);
        write_file(dir_->dir() / "record.sh", "printf '%s\\n' \"$@\" > '" + record + ".tmp' && mv '" + record + ".tmp' '" +
                                                  record + "'\n");
        const std::wstring browsers = L"/bin/sh \"" + youtrack_client::win32::to_wide(unix_path(dir_->dir() / "record.sh")) + L"\"";
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\WineBrowser", 0, nullptr, 0, KEY_READ | KEY_WRITE,
                              nullptr, &key_, nullptr) != ERROR_SUCCESS)
            return;
        wchar_t previous[1024];
        DWORD size = sizeof previous;
        if (::RegQueryValueExW(key_, L"Browsers", nullptr, nullptr, reinterpret_cast<BYTE*>(previous), &size) == ERROR_SUCCESS)
            previous_.emplace(previous, size / sizeof(wchar_t) - 1);
        ready_ = ::RegSetValueExW(key_, L"Browsers", 0, REG_SZ, reinterpret_cast<const BYTE*>(browsers.c_str()),
                                  static_cast<DWORD>((browsers.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    ~WineBrowser() {
        if (key_ == nullptr) return;
        if (previous_)
            ::RegSetValueExW(key_, L"Browsers", 0, REG_SZ, reinterpret_cast<const BYTE*>(previous_->c_str()),
                             static_cast<DWORD>((previous_->size() + 1) * sizeof(wchar_t)));
        else
            ::RegDeleteValueW(key_, L"Browsers");
        ::RegCloseKey(key_);
    }
    WineBrowser(const WineBrowser&) = delete;
    WineBrowser& operator=(const WineBrowser&) = delete;

    bool ready() const { return ready_; }
    // What the stand-in was given since the last call, one argument per line; empty when it was
    // not started within a minute (the launch is not waited for).
    std::string take() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(record_) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::string given = fs::exists(record_) ? read_file(record_) : "";
        fs::remove(record_);
        return given;
    }

private:
    std::optional<Sandbox> dir_;
    fs::path record_;
    HKEY key_ = nullptr;
    std::optional<std::wstring> previous_;
    bool ready_ = false;
};

TEST_F(OpenE2E, OnWindowsNoIssueIdOrAddressStartsASecondCommand) {
    if (!::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        GTEST_SKIP() << "follows the launch through Wine's browser launcher; on Windows a real browser would open";
    WineBrowser browser;
    ASSERT_TRUE(browser.ready());
    // Each tries to make "INJ" in the working directory.
    struct Case {
        std::string base, id;
    };
    const Case cases[] = {
        {"https://yt.example.com", "X-1%&mkdir INJ"},
        {"https://yt.example.com", "X-3%>INJ"},
        {"https://yt.example.com", "X-5%^&mkdir INJ"},
        {"https://yt.example.com/p%&mkdir INJ", "X-7"},
    };
    const fs::path cwd = s.dir() / "cwd";
    fs::create_directory(cwd);
    for (const auto& c : cases) {
        s.add_instance("work", c.base, "t");
        const std::string url = c.base + "/issue/" + c.id;
        RunOptions options;
        options.cwd = cwd;
        options.leave_started_programs = true;
        const auto r = s.tolv({"open", c.id, "--browser"}, options);
        EXPECT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(r.out, url + "\n");
        // The interpreter shares tolv's output, so it has ended by the time the run returns.
        EXPECT_TRUE(fs::is_empty(cwd)) << url;
        for (const auto& made : fs::directory_iterator(cwd)) fs::remove_all(made.path());
        // Wine's "start" passes on the text up to the first space as the address, and Wine's
        // launcher puts "http://" before a text that it cannot read as an address.
        const std::string address = url.substr(0, url.find(' '));
        const std::string given = browser.take();
        EXPECT_TRUE(given == address + "\n" || given == "http://" + address + "\n") << url << " gave " << given;
    }
}
#endif
