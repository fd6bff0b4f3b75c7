// The pieces of `version check` and `version update` that need no registry: date comparison,
// download URL, checksum files, the transport rule, the write probe and the smoke test of a
// staged executable.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "youtrack_client/win32.hpp"
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>

#include "commands/version/this_platform.hpp"
#include "commands/version/version.hpp"
#include "platform/process.hpp"
#include "platform/sha256.hpp"
#include "support/tolv_runner.hpp"
#include "youtrack_client/error.hpp"
#include "youtrack_client/http.hpp"

namespace fs = std::filesystem;
using namespace tolv::commands::version;
using namespace tolv::commands::version::update;

namespace {

std::string message_chain(const std::exception& e) {
    std::string out;
    for (const auto& m : youtrack_client::error_chain(e)) out += (out.empty() ? "" : " | ") + m;
    return out;
}

// Wine, loaded by many tests at once, now and then fails a start with an internal error that the
// next attempt does not meet. That failure is Wine's, not the started program's result: `start`
// is tried again then.
template <typename Start>
auto retrying_failed_wine_starts(Start start) {
#ifdef _WIN32
    const std::string wine_failure = youtrack_client::win32::system_error(ERROR_INTERNAL_ERROR).message();
    for (int attempt = 1;; ++attempt) {
        try {
            return start();
        } catch (const youtrack_client::Error& e) {
            if (attempt == 3 || youtrack_client::error_chain(e).back() != wine_failure) throw;
            ::Sleep(200);
        }
    }
#else
    return start();
#endif
}

class TempDir {
public:
    TempDir() : path_(tolv::testing::make_temp_dir("tolv-version-")) {}
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    fs::path script(const std::string& name, const std::string& text, fs::perms mode = fs::perms::owner_all) const {
        const fs::path p = path_ / name;
        std::ofstream(p, std::ios::binary) << text;
        fs::permissions(p, mode);
        return p;
    }

private:
    fs::path path_;
};

}  // namespace

TEST(BuildDates, RemoteHttpDateAgainstRfc3339Stamp) {
    const std::string local = "2025-01-01T00:00:00Z";
    struct Case {
        std::string remote;
        std::optional<bool> newer;
    };
    const Case cases[] = {
        {"Wed, 01 Jan 2025 00:00:01 GMT", true},
        {"Wed, 01 Jan 2025 00:00:00 GMT", false},
        {"Tue, 31 Dec 2024 23:59:59 GMT", false},
        {"Wed, 01 Jan 2025 01:00:00 +0100", false},  // the same instant with an offset
        {"Wed, 01 Jan 2025 01:00:01 +0100", true},
        {"Tue, 31 Dec 2024 19:00:01 EST", true},
        {"01 Jan 2025 00:00:01 GMT", true},           // no weekday
        {"Wed, 1 Jan 2025 00:00:01 gmt", true},
        {"2025-01-01T00:00:01Z", std::nullopt},       // RFC 3339 is not the header's form
        {"Thu, 01 Jan 2025 00:00:01 GMT", std::nullopt},  // weekday contradicts the date
        {"Wed, 32 Jan 2025 00:00:01 GMT", std::nullopt},
        {"Wed, 01 Foo 2025 00:00:01 GMT", std::nullopt},
        {"Wed, 01 Jan 2025 00:00:01", std::nullopt},  // no zone
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(compare_build_dates(c.remote, local), c.newer) << c.remote;
    EXPECT_EQ(compare_build_dates("Wed, 01 Jan 2025 00:00:01 GMT", "not a date"), std::nullopt);
    EXPECT_EQ(compare_build_dates("Wed, 01 Jan 2025 00:00:01 GMT", "2025-01-01T01:00:00+01:00"), true);
}

TEST(BuildDates, FreshnessOfAnAnswer) {
    const std::string local = "2025-01-01T00:00:00Z";
    auto answer = [](long status, std::optional<std::string> last_modified) {
        youtrack_client::http::Response r;
        r.status = status;
        if (last_modified) r.headers.emplace_back("last-modified", *last_modified);
        return r;
    };
    auto newer = freshness_of(answer(200, "Wed, 01 Jan 2025 00:00:01 GMT"), local);
    EXPECT_EQ(newer.remote_stamp, "Wed, 01 Jan 2025 00:00:01 GMT");
    EXPECT_EQ(newer.local_stamp, local);
    EXPECT_TRUE(newer.remote_is_newer);
    EXPECT_FALSE(freshness_of(answer(200, "Wed, 01 Jan 2025 00:00:00 GMT"), local).remote_is_newer);
    for (const auto& r : {answer(404, "Wed, 01 Jan 2025 00:00:01 GMT"), answer(200, std::nullopt),
                          answer(200, "Wed, 01 Jan 2025 00:00:01 GMT\xE9"), answer(200, "2025-01-02T00:00:00Z")}) {
        EXPECT_EQ(freshness_of(r, local).remote_stamp, std::nullopt);
    }
}

TEST(DownloadUrl, TrailingSlashesOfTheBaseGo) {
    EXPECT_EQ(build_download_url("https://r.example/pkg//", "tolv-linux-x86_64"),
              "https://r.example/pkg/latest/tolv-linux-x86_64");
    EXPECT_EQ(build_download_url(" https://r/ ", "a"), " https://r/ /latest/a");
    EXPECT_EQ(asset_name("https://r"), tolv::testing::kThisPlatformAsset);
}

TEST(Checksum, Sha256Hex) {
    using tolv::platform::sha256_hex;
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Checksum, SidecarLayouts) {
    const std::string hex = tolv::platform::sha256_hex("abc");
    std::string upper = hex;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::string text;
        std::optional<std::string> digest;
    };
    const Case cases[] = {
        {hex + "  tolv-linux-x86_64\r\n", hex},                                // GNU
        {"SHA256 (tolv-linux-x86_64) = " + upper + "\n", hex},                 // BSD, upper case
        {"name = not-a-digest\n" + hex + "  tolv\n", hex},  // no digest after "=", GNU finds one on a later line
        {hex + "  tolv\nx = not-a-digest\n", hex},
        {"\n\n  " + hex + "\n", hex},
        {hex.substr(1) + "  tolv\n", std::nullopt},                              // 63 digits
        {hex + "0  tolv\n", std::nullopt},                                       // 65 digits
        {std::string(64, 'g') + "\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_sha256_sidecar(c.text), c.digest) << c.text;
    EXPECT_EQ(first_hex_64("\u2003" + upper + "\u00A0rest"), hex);  // Unicode white space separates words
}

TEST(SelfUpdate, PlainHttpOnlyToLoopback) {
    struct Case {
        std::string url;
        bool refused;
    };
    const Case cases[] = {
        {"https://registry.example/pkg", false},
        {"http://127.0.0.1:8080/pkg", false},
        {"http://127.9.8.7/pkg", false},
        {"http://127.1/pkg", false},  // read as 127.0.0.1, where the request goes
        {"http://localhost/pkg", false},
        {"HTTP://LOCALHOST:1/pkg", false},
        {"http://[::1]:8080/pkg", false},
        {"http://registry.example/pkg", true},
        {"HTTP://Registry.Example/pkg", true},
        {"http://127.evil.example/pkg", true},    // a host name, not an address
        {"http://localhost.evil.example/", true},
        {"http://127.0.0.1@registry.example/pkg", true},  // the host is after the "@"
        {"http://10.0.0.1/pkg", true},
        {"http://[::2]/pkg", true},
        {"registry.example/pkg", false},  // no URL: the request itself fails on it
    };
    for (const auto& c : cases)
        EXPECT_EQ(youtrack_client::http::is_plain_http_off_loopback(c.url), c.refused) << c.url;
}

// The staging file is removed when the update fails, so it is never the executable itself.
TEST(SelfUpdate, StagingFileIsBesideTheExecutableAndNeverIt) {
    const struct {
        const char* executable;
        const char* staging;
    } cases[] = {
        {"/opt/bin/tolv", "/opt/bin/tolv.new"},
        {"/opt/bin/tolv.exe", "/opt/bin/tolv.new"},
        {"/opt/bin/tolv.newer", "/opt/bin/tolv.new"},
        {"/opt/bin/tolv.new.exe", "/opt/bin/tolv.new.new"},
        {"/opt/bin/tolv.new", "/opt/bin/tolv.new.new"},
        {"/opt/bin/TOLV.NEW", "/opt/bin/TOLV.NEW.new"},  // the same file where letter case is not told apart
        {"/opt/bin/tolv.nEw", "/opt/bin/tolv.nEw.new"},
    };
    for (const auto& c : cases) EXPECT_EQ(staging_path(c.executable), fs::path(c.staging)) << c.executable;
}

TEST(SelfUpdate, WriteProbeLeavesNothingBehind) {
    TempDir dir;
    check_writable(dir.path());
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(SelfUpdate, WriteProbeDeniedGivesThePermissionMessage) {
#ifdef _WIN32
    GTEST_SKIP() << "a directory this user may not write to is made with POSIX mode bits";
#else
    // Even root may not create files in sysfs; others are refused a read-only directory.
    TempDir dir;
    fs::path denied = "/sys";
    if (::geteuid() != 0) {
        denied = dir.path() / "ro";
        fs::create_directory(denied);
        fs::permissions(denied, fs::perms::owner_read | fs::perms::owner_exec);
    }
    try {
        check_writable(denied);
        FAIL() << "no error";
    } catch (const youtrack_client::Error& e) {
        EXPECT_EQ(message_chain(e), "permission denied: cannot write to " + denied.string() +
                                        ". Re-run from an Administrator prompt, or move the binary to a directory you "
                                        "own (e.g. `~/.local/bin/tolv`).");
    }
    try {
        check_writable(dir.path() / "missing");
        FAIL() << "no error";
    } catch (const youtrack_client::Error& e) {
        EXPECT_EQ(message_chain(e), "probe write access for " + (dir.path() / "missing").string() +
                                        " | No such file or directory (os error 2)");
    }
#endif
}

// Each case but the one that hangs has the smoke test's own limit: a program that starts slowly
// on a loaded machine must give its own answer, not the one it was ended with.
TEST(SelfUpdate, SmokeTestOfAStagedExecutable) {
    TempDir dir;
    struct Case {
        fs::path path;
        std::string chain;
        std::chrono::milliseconds limit = smoke_test_limit;
    };
    std::vector<Case> cases;
#ifdef _WIN32
    using tolv::testing::stand_in_build;
    const auto program = [&](const std::string& name, int status, const std::string& out, const std::string& err) {
        return dir.script(name + ".exe", stand_in_build(status, out, err));
    };
    const auto good = program("good", 0, "tolv 9.9.9 (abc, built x)\n", "");
    const auto slow = program("slow", tolv::testing::kStandInHangs, "", "");
    const auto failing = program("failing", 3, "", "broken library\n");
    const auto silent = program("silent", 0, "", "   \n");
    const auto quiet_fail = program("quiet-fail", 1, "", "");
#else
    const auto good = dir.script("good", "#!/bin/sh\necho 'tolv 9.9.9 (abc, built x)'\n");
    const auto slow = dir.script("slow", "#!/bin/sh\nexec sleep 60\n");
    const auto failing = dir.script("failing", "#!/bin/sh\necho 'broken library' >&2\nexit 3\n");
    const auto silent = dir.script("silent", "#!/bin/sh\necho '   ' >&2\nexit 0\n");
    const auto quiet_fail = dir.script("quiet-fail", "#!/bin/sh\nexit 1\n");
    // Windows has no execute permission to withhold.
    const auto plain = dir.script("plain", "#!/bin/sh\necho hi\n", fs::perms::owner_read | fs::perms::owner_write);
    cases.push_back({plain, "spawn " + plain.string() + " --version | Permission denied (os error 13)"});
#endif
    EXPECT_EQ(retrying_failed_wine_starts([&] { return verify_installed_binary(good); }), "tolv 9.9.9 (abc, built x)");
    const auto foreign = dir.script("foreign", std::string("\x7f" "ELF\x02\x01\x01\xff garbage"));
    using tolv::testing::os_error_text;
    namespace windows_error = tolv::testing::windows_error;
    cases.insert(cases.end(), {
        {failing, failing.string() + " --version exited with exit code: 3: broken library"},
        {quiet_fail, quiet_fail.string() + " --version exited with exit code: 1: no stderr"},
        {silent, silent.string() + " --version produced no output (expected the version banner)"},
        {foreign, "spawn " + foreign.string() + " --version | " + os_error_text(ENOEXEC, windows_error::bad_exe_format)},
        {dir.path() / "absent", "spawn " + (dir.path() / "absent").string() + " --version | " +
                                    os_error_text(ENOENT, windows_error::file_not_found)},
        {slow, slow.string() + " --version did not finish within 300 ms and was stopped", std::chrono::milliseconds(300)},
    });
    for (const auto& c : cases) {
        try {
            retrying_failed_wine_starts([&] { return verify_installed_binary(c.path, c.limit); });
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const youtrack_client::Error& e) {
            EXPECT_EQ(message_chain(e), c.chain);
        }
    }
}

// Programs that the staged executable starts end with it: at the time limit, and when it
// exits and leaves them running. Each of them holds the write end of a pipe, so the pipe's end
// of file says that all of them are gone. On Windows the stand-in names the program it started,
// whose end is waited for.
TEST(SelfUpdate, SmokeTestEndsEverythingTheProgramStarted) {
    using std::chrono::milliseconds;
#ifdef _WIN32
    TempDir dir;
    // The program that hangs is given the time to start its own and say so.
    const struct {
        const char* name;
        int stand_in;
        milliseconds limit;
        bool timed_out;
    } cases[] = {
        {"hangs", tolv::testing::kStandInStartsAChildAndHangs, milliseconds(5000), true},
        {"exits and leaves a program running", tolv::testing::kStandInStartsAChild, smoke_test_limit, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto program = dir.script(std::string("program-") + std::to_string(-c.stand_in) + ".exe",
                                        tolv::testing::stand_in_build(c.stand_in, "tolv 9.9.9\n", ""));
        const auto run =
            retrying_failed_wine_starts([&] { return tolv::platform::run_captured(program, {"--version"}, c.limit); });
        EXPECT_EQ(run.timed_out, c.timed_out) << run.status_text() << run.err;
        if (!c.timed_out) {
            EXPECT_EQ(run.exit_code, 0) << run.status_text() << run.err;
        }
        ASSERT_TRUE(run.out.starts_with("child ")) << run.out;
        const auto pid = static_cast<DWORD>(std::stoul(run.out.substr(6)));
        const HANDLE child = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
        const bool all_gone = child == nullptr || ::WaitForSingleObject(child, 30'000) == WAIT_OBJECT_0;
        if (child) ::CloseHandle(child);
        EXPECT_TRUE(all_gone) << "a program started by the smoke-tested one is still running";
    }
#else
    TempDir dir;
    struct Case {
        std::string name;
        std::string script;
        milliseconds limit;
        bool timed_out;
    };
    const Case cases[] = {
        {"hangs", "#!/bin/sh\nsleep 60 &\nsleep 60\n", milliseconds(500), true},
        {"exits and leaves a program running", "#!/bin/sh\nsleep 60 &\necho 'tolv 9.9.9'\n", smoke_test_limit, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto program = dir.script("program", c.script);
        int watch[2];
        ASSERT_EQ(::pipe(watch), 0);  // inherited: every program started holds the write end
        const auto run = tolv::platform::run_captured(program, {"--version"}, c.limit);
        ::close(watch[1]);
        EXPECT_EQ(run.timed_out, c.timed_out) << run.status_text();
        EXPECT_EQ(run.exited, !c.timed_out) << run.status_text();
        pollfd fd{watch[0], POLLIN, 0};
        char byte;
        const bool all_gone = ::poll(&fd, 1, 30'000) == 1 && ::read(watch[0], &byte, 1) == 0;
        EXPECT_TRUE(all_gone) << "a program started by the smoke-tested one is still running";
        ::close(watch[0]);
    }
#endif
}
