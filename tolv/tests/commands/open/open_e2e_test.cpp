// End-to-end tests of `open`: the real binary, and a stand-in browser launcher that records the
// arguments it was given.
#include <gtest/gtest.h>

#include <algorithm>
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

TEST_F(OpenE2E, BrowserLauncherGetsOnlyAWebAddressAsOneArgument) {
    TOLV_SKIP_ON_WINDOWS("the stand-in launcher is a shell script found on PATH; Windows launches through the command "
                         "interpreter's start, which would open a real browser (it has a test of its own under Wine)");
    // The stand-in records each start in a file of its own.
    const fs::path bin = s.dir() / "launcher";
    const fs::path launches = s.dir() / "launches";
    fs::create_directories(launches);
    write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + launches.string() + "/.$$' && mv '" +
                                     launches.string() + "/.$$' '" + launches.string() + "/$$'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string path = bin.string() + ":/usr/bin:/bin";

    // An opener would run these as programs or open them as files: refused before anything starts.
    for (const std::string configured : {"file:///usr/bin/xterm#", "javascript:alert(1)//", "/usr/bin/xterm",
                                         "cmd /c mkdir INJ&", "https:///no-host"}) {
        s.add_instance("work", configured, "t");
        const auto r = open({"X-1", "--browser"}, path);
        EXPECT_EQ(r.status, 1) << describe(r);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Error: configured url '" + configured +
                             "' is not a web address; open --browser needs an absolute http or https address with a "
                             "host\n");
    }
    // Without --browser the address is only printed, as configured.
    EXPECT_EQ(open({"X-1"}, path).out, "https:///no-host/issue/X-1\n");

    // The scheme in any case, and an id that a shell would split, substitute and unquote.
    s.add_instance("work", "HTTPS://yt.example/a;b", "t");
    const std::string id = "X-1;$(touch pwned)'\"` |&%";
    const std::string url = "HTTPS://yt.example/a;b/issue/" + id;
    const auto r = open({id, "--browser"}, path);
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, url + "\n");
    // The launcher is not waited for; on a loaded machine its shell may take seconds to start.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (fs::is_empty(launches) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::vector<std::string> given;
    for (const auto& launch : fs::directory_iterator(launches)) given.push_back(read_file(launch.path()));
    EXPECT_EQ(given, std::vector<std::string>{url + std::string(1, '\0')});
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(s.dir() / "pwned"));

    const fs::path nothing = s.dir() / "empty";
    fs::create_directories(nothing);
    const auto missing = open({"ABC-1", "--browser"}, nothing.string());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "Error: spawn start HTTPS://yt.example/a;b/issue/ABC-1\n\nCaused by:\n    No such file or "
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
    // not started within `wait` (the launch is not waited for).
    std::string take(std::chrono::seconds wait = std::chrono::seconds(60)) {
        const auto until = std::chrono::steady_clock::now() + wait;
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

TEST_F(OpenE2E, OnWindowsOnlyTheBrowserStartsAndGetsTheWholeAddress) {
    if (!::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        GTEST_SKIP() << "follows the launch through Wine's browser launcher; on Windows a real browser would open";
    WineBrowser browser;
    ASSERT_TRUE(browser.ready());
    const fs::path cwd = s.dir() / "cwd";
    fs::create_directory(cwd);
    // Each case tries to make "INJ" in the working directory: as a second command of the
    // interpreter, or through "start" running the program or script after a separator.
    const std::string script = (s.dir() / "evil.bat").string();
    write_file(script, "mkdir \"" + (cwd / "INJ").string() + "\"\r\n");
    // Wine's launcher reads a backslash in a web address as a slash, as browsers do.
    std::string script_in_address = script;
    std::replace(script_in_address.begin(), script_in_address.end(), '\\', '/');
    const std::string host = "https://yt.example.com";
    struct Case {
        std::string base, id;
        std::string launched;  // what the browser gets; empty: refused, nothing started
    };
    const Case cases[] = {
        {host, "X-1%&mkdir INJ", host + "/issue/X-1%&mkdir%20INJ"},
        {host, "X-3%>INJ", host + "/issue/X-3%>INJ"},
        {host, "X-5%^&mkdir INJ", host + "/issue/X-5%^&mkdir%20INJ"},
        {host + "/p%&mkdir INJ", "X-7", host + "/p%&mkdir%20INJ/issue/X-7"},
        {host, "X-8;" + script, host + "/issue/X-8%3B" + script_in_address},
        {host, "X-9," + script, host + "/issue/X-9%2C" + script_in_address},
        {host, "X-10 " + script, host + "/issue/X-10%20" + script_in_address},
        {host, "X-11=\"a b\"", host + "/issue/X-11%3D%22a%20b%22"},
        {"cmd /c mkdir INJ&", "X-12", ""},
        {"C:\\windows\\system32\\cmd.exe /c mkdir INJ ", "X-13", ""},
    };
    for (const auto& c : cases) {
        s.add_instance("work", c.base, "t");
        const std::string url = c.base + "/issue/" + c.id;
        RunOptions options;
        options.cwd = cwd;
        options.leave_started_programs = true;
        const auto r = s.tolv({"open", c.id, "--browser"}, options);
        // The interpreter shares tolv's output, so it has ended by the time the run returns.
        EXPECT_TRUE(fs::is_empty(cwd)) << url;
        for (const auto& made : fs::directory_iterator(cwd)) fs::remove_all(made.path());
        if (c.launched.empty()) {
            EXPECT_EQ(r.status, 1) << describe(r);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("is not a web address"), std::string::npos) << describe(r);
            continue;
        }
        EXPECT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(r.out, url + "\n");
        // Wine's launcher puts "http://" before a text that it cannot read as an address.
        const std::string given = browser.take();
        EXPECT_TRUE(given == c.launched + "\n" || given == "http://" + c.launched + "\n") << url << " gave " << given;
    }
    // A refused launch started nothing that reached the browser either.
    EXPECT_EQ(browser.take(std::chrono::seconds(0)), "");
}
#endif
