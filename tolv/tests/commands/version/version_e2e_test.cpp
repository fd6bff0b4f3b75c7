// End-to-end tests of `version`, `version check` and `version update`: the real binary (or a
// copy of it in a temporary directory) against the loopback fake registry.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "platform/command_line_windows.hpp"
#include "youtrack_client/win32.hpp"
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "commands/version/this_platform.hpp"
#include "commands/version/version.hpp"
#include "fake_youtrack/raw_server.hpp"
#include "fake_youtrack/registry.hpp"
#include "support/tolv_runner.hpp"
#include "tolv/build_info.hpp"

namespace fs = std::filesystem;
using fake_youtrack::FakeRegistry;
using fake_youtrack::ReleaseAsset;
using namespace tolv::testing;

namespace {

constexpr const char* kAsset = kThisPlatformAsset;

std::int64_t build_seconds() { return *tolv::commands::version::parse_rfc3339(tolv::build_info::build_time); }

std::string new_build_script(const std::string& banner = "9.9.9 (feedfeedfeed, built 2030-01-01T00:00:00Z)") {
#ifdef _WIN32
    return stand_in_build(0, "tolv " + banner + "\n", "");
#else
    return "#!/bin/sh\necho 'tolv " + banner + "'\n";
#endif
}

// A build whose smoke test fails: it says why on standard error and ends with status 1.
std::string failing_build() {
#ifdef _WIN32
    return stand_in_build(1, "", "cannot load library\n");
#else
    return "#!/bin/sh\necho 'cannot load library' >&2\nexit 1\n";
#endif
}

ReleaseAsset release(std::string bytes, std::int64_t seconds_after_build = 3600) {
    ReleaseAsset a;
    a.sidecar = FakeRegistry::gnu_sidecar(bytes, kAsset);
    a.last_modified = FakeRegistry::http_date(build_seconds() + seconds_after_build);
    a.bytes = std::move(bytes);
    return a;
}

// The real binary installed in its own directory, updated in place by the tests. It is a hard
// link to the built binary where the file system allows (a copy elsewhere): an update renames
// a new file over the link and never writes into it, so the built binary stays as it is. On
// Windows, where the standard library cannot tell two names of one file, it is a copy.
class Installed {
public:
    explicit Installed(const Sandbox& sandbox, const std::string& name = std::string("tolv") + kExecutableSuffix)
        : exe_(sandbox.dir() / "bin" / name) {
        fs::create_directories(exe_.parent_path());
        std::error_code ec;
#ifndef _WIN32
        fs::create_hard_link(TOLV_BINARY, exe_, ec);
        linked_ = !ec;
#endif
        if (!linked_) fs::copy_file(TOLV_BINARY, exe_);
        modified_ = fs::last_write_time(exe_);
    }
    const fs::path& exe() const { return exe_; }

    // The environment it runs with: `env` and a home in the sandbox.
    static std::vector<std::string> environment(const Sandbox& sandbox, std::vector<std::string> env = {}) {
        env.insert(env.end(), {"PATH=/usr/bin:/bin", "HOME=" + sandbox.dir().string(),
                               "XDG_CONFIG_HOME=" + (sandbox.dir() / "config").string(), "NO_COLOR=1"});
        return env;
    }

    RunResult run(std::vector<std::string> args, const Sandbox& sandbox, std::vector<std::string> env = {}) const {
        args.insert(args.begin(), exe_.string());
        return run_process(std::move(args), environment(sandbox, std::move(env)), {});
    }

    // The old executable is still there, unchanged, and still runs; nothing else is left beside it.
    void expect_untouched(const Sandbox& sandbox) const {
        ASSERT_TRUE(fs::exists(exe_)) << "the executable was removed";
        EXPECT_TRUE(linked_ ? fs::equivalent(exe_, TOLV_BINARY) : fs::file_size(exe_) == fs::file_size(TOLV_BINARY))
            << "the executable was replaced";
        EXPECT_EQ(fs::last_write_time(exe_), modified_) << "the executable was written to";
        const auto version = run({"--version"}, sandbox);
        EXPECT_EQ(version.status, 0) << describe(version);
        EXPECT_EQ(version.out, std::string("tolv ") + tolv::build_info::version_banner + "\n");
        EXPECT_EQ(entries(exe_.parent_path()), std::vector<std::string>{exe_.filename().string()})
            << "the staging file was left behind";
    }

private:
    fs::path exe_;
    bool linked_ = false;
    fs::file_time_type modified_;
};

}  // namespace

TEST(VersionE2E, ShowPrintsTheBannerThreeWays) {
    Sandbox sandbox;
    const std::string expected = std::string("tolv ") + tolv::build_info::version_banner + "\n";
    for (const auto& args : std::vector<std::vector<std::string>>{{"version"}, {"version", "show"}, {"--version"}}) {
        const auto r = sandbox.tolv(args);
        EXPECT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, "");
    }
}

// `version check` has no option for the registry: a build whose registry host only the tests'
// proxy answers plays the released program.
class VersionCheckE2E : public ::testing::Test {
protected:
    RunResult check() const {
        return run_process({TOLV_REGISTRY_TEST_BINARY, "version", "check"},
                           {"PATH=/usr/bin:/bin", "HOME=" + sandbox.dir().string(), "HTTP_PROXY=" + registry.origin()}, {});
    }
    const std::string url = std::string("http://registry.tolv.test/api/packages/quorvik/generic/tolvane/latest/") + kAsset;
    const std::string stamp = tolv::build_info::build_time;
    Sandbox sandbox;
    FakeRegistry registry;
};

TEST_F(VersionCheckE2E, UpToDateNewerAndUnknown) {
    const std::string same = FakeRegistry::http_date(build_seconds());
    const std::string later = FakeRegistry::http_date(build_seconds() + 1);
    struct Case {
        std::optional<std::string> last_modified;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {same, 200, "Up to date (running: " + stamp + ", remote: " + same + ").\n"},
        {later, 200, "Newer build available: " + later + " (running: " + stamp + ")\nRun `tolv version update` to install.\n"},
        {later, 404, "Could not determine remote build date from " + url + " (running: " + stamp + ").\n"},
        {std::nullopt, 200, "Could not determine remote build date from " + url + " (running: " + stamp + ").\n"},
        {"2999-01-01T00:00:00Z", 200, "Could not determine remote build date from " + url + " (running: " + stamp + ").\n"},
    };
    for (const auto& c : cases) {
        ReleaseAsset a;
        a.bytes = "x";
        a.last_modified = c.last_modified;
        a.status = c.status;
        registry.publish(kAsset, a);
        const auto r = check();
        EXPECT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
    // Only HEAD requests, never a download.
    for (const auto& req : registry.requests()) EXPECT_EQ(req, std::string("HEAD /api/packages/quorvik/generic/tolvane/latest/") + kAsset);
}

TEST_F(VersionCheckE2E, RegistryDownFailsWithTheHeadContext) {
    registry.stop();
    const auto r = check();
    EXPECT_EQ(r.status, 1) << describe(r);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("Error: HEAD " + url + "\n\nCaused by:\n")) << r.err;
}

// A proxy that refuses every tunnel: the request never reaches the registry, so the released
// program cannot tell whether it is up to date.
TEST(VersionE2E, CheckThroughARefusedTunnelFails) {
    Sandbox sandbox;
    fake_youtrack::RawServer proxy("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    const std::string base = tolv::commands::version::builtin_base_url();
    const auto r = sandbox.tolv({"version", "check"}, {.env = {"HTTPS_PROXY=" + proxy.base_url()}});
    EXPECT_EQ(r.status, 1) << describe(r);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: HEAD " + tolv::commands::version::build_download_url(base, kAsset) +
                         "\n\nCaused by:\n    CONNECT tunnel failed, response 403\n");
    ASSERT_EQ(proxy.heads().size(), 1u);
    EXPECT_TRUE(proxy.heads()[0].starts_with("CONNECT ")) << proxy.heads()[0];
}

class VersionUpdateE2E : public ::testing::Test {
protected:
    RunResult update(const Installed& installed, std::vector<std::string> extra = {}) const {
        std::vector<std::string> args = {"version", "update", "--url", registry.base_url()};
        args.insert(args.end(), extra.begin(), extra.end());
        return installed.run(args, sandbox);
    }
    std::string download_url() const { return registry.base_url() + "/latest/" + kAsset; }
    Sandbox sandbox;
    FakeRegistry registry;
};

TEST_F(VersionUpdateE2E, ReplacesTheExecutableWithTheVerifiedBuild) {
    struct Case {
        std::string name;
        std::function<std::string(const std::string&)> sidecar;
    };
    const Case cases[] = {
        {"GNU layout", [](const std::string& b) { return FakeRegistry::gnu_sidecar(b, kAsset); }},
        {"BSD layout", [](const std::string& b) { return FakeRegistry::bsd_sidecar(b, kAsset); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        Installed installed(box);
        const std::string script = new_build_script();
        auto asset = release(script);
        asset.sidecar = c.sidecar(script);
        registry.publish(kAsset, asset);
        const unsigned mode = kFileModes ? mode_of(installed.exe()) : 0;
        const auto r = installed.run({"version", "update", "--url", registry.base_url() + "/"}, box);
        EXPECT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(r.out, "Updating from " + download_url() + "\nUpdated " + installed.exe().string() + "\n  from: " +
                             tolv::build_info::version_banner + "\n  to:   9.9.9 (feedfeedfeed, built 2030-01-01T00:00:00Z)\n");
        EXPECT_EQ(read_file(installed.exe()), script);
        if (kFileModes) {
            EXPECT_EQ(mode_of(installed.exe()), mode);  // the running executable's mode, not the staging file's 0700
        }
        EXPECT_FALSE(fs::exists(installed.exe().parent_path() / "tolv.new"));
        const auto after = installed.run({"--version"}, box);
        EXPECT_EQ(after.out, "tolv 9.9.9 (feedfeedfeed, built 2030-01-01T00:00:00Z)\n");
#ifdef _WIN32
        // The running file was moved aside; a short-lived process removes it once tolv has ended.
        const auto old_file_left = [&] {
            for (const auto& e : fs::directory_iterator(installed.exe().parent_path())) {
                if (e.path().filename().string().starts_with(".tolv-replaced-")) return true;
            }
            return false;
        };
        for (int i = 0; i < 300 && old_file_left(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(old_file_left()) << "the replaced executable is still there";
#endif
    }
}

// Wine, loaded by many tests at once, now and then fails a start with an internal error that the
// next attempt does not meet. Whether tolv's own start of a program (the staged build's smoke
// test) failed so: that is Wine's failure, not tolv's result, and the run is tried again.
static bool wine_failed_a_start(const RunResult& r) {
#ifdef _WIN32
    return r.err.find(os_error_text(0, windows_error::internal_error)) != std::string::npos;
#else
    (void)r;
    return false;
#endif
}

TEST_F(VersionUpdateE2E, EveryFailureKeepsTheOldExecutable) {
    const std::string script = new_build_script();
    const std::string sidecar_url = download_url() + ".sha256";
    struct Case {
        std::string name;
        ReleaseAsset asset;
        std::string error;  // the start of standard error
    };
    auto wrong = release(script);
    wrong.sidecar = FakeRegistry::gnu_sidecar("something else", kAsset);
    auto truncated = release(script + std::string(4096, '#'));
    truncated.truncated = true;
    auto failing = release(failing_build());
    auto foreign = release(std::string("\x7f" "ELF\x02\x01\x01\x00 not for this machine", 29));
    auto no_sidecar = release(script);
    no_sidecar.sidecar.reset();
    auto no_digest = release(script);
    no_digest.sidecar = "checksum pending\n";
    auto missing = release(script);
    missing.status = 404;
    const Case cases[] = {
        {"wrong checksum", wrong,
         "Error: checksum mismatch: expected " + FakeRegistry::sha256_hex("something else") + " (from " + sidecar_url +
             "), got " + FakeRegistry::sha256_hex(script) +
             ". Refusing to install. Re-run `tolv version update` later, or fetch the binary manually.\n"},
        {"truncated download", truncated, "Error: read body from " + download_url() + "\n\nCaused by:\n    "},
        {"failing smoke test", failing, "Error: smoke test of the new binary at STAGING\n\nCaused by:\n    STAGING --version exited with exit code: 1: cannot load library\n"},
        {"not an executable of this machine", foreign,
         "Error: smoke test of the new binary at STAGING\n\nCaused by:\n    0: spawn STAGING --version\n    1: " +
             os_error_text(ENOEXEC, windows_error::bad_exe_format) + "\n"},
        {"no sidecar", no_sidecar, "Error: no checksum sidecar at " + sidecar_url + " (HTTP 404 Not Found)\n"},
        {"no digest in the sidecar", no_digest,
         "Error: sidecar at " + sidecar_url + " did not contain a SHA-256 digest: checksum pending\n"},
        {"asset missing", missing, "Error: download " + download_url() + "\n\nCaused by:\n    HTTP 404 Not Found from " + download_url() + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        Installed installed(box);
        registry.publish(kAsset, c.asset);
        auto r = update(installed);
        for (int attempt = 1; attempt < 3 && wine_failed_a_start(r); ++attempt) r = update(installed);
        EXPECT_EQ(r.status, 1) << describe(r);
        EXPECT_EQ(r.out, "Updating from " + download_url() + "\n");
        std::string expected = c.error;
        const std::string staging = (installed.exe().parent_path() / "tolv.new").string();
        for (auto at = expected.find("STAGING"); at != std::string::npos; at = expected.find("STAGING"))
            expected.replace(at, 7, staging);
        EXPECT_TRUE(r.err.starts_with(expected)) << r.err << "\nexpected start:\n" << expected;
        installed.expect_untouched(box);
    }
}

TEST_F(VersionUpdateE2E, FreshnessDryRunAndForce) {
    Installed installed(sandbox);
    const std::string head = std::string("HEAD /api/packages/quorvik/generic/tolvane/latest/") + kAsset;
    const std::string get = std::string("GET /api/packages/quorvik/generic/tolvane/latest/") + kAsset;

    // The registry's build is this one: nothing is downloaded.
    registry.publish(kAsset, release(new_build_script(), 0));
    auto r = update(installed);
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "Updating from " + download_url() + "\nAlready up to date (built " + tolv::build_info::build_time +
                         "). Pass `--force` to reinstall anyway.\n");
    EXPECT_EQ(registry.requests(), std::vector<std::string>{head});

    // --dry-run asks the registry nothing; quiet mode shows the same lines.
    for (const auto& extra : std::vector<std::vector<std::string>>{{"--dry-run"}, {"--dry-run", "--quiet"}}) {
        r = update(installed, extra);
        EXPECT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(r.out, "Updating from " + download_url() + "\n(dry-run) would download and replace the running binary\n");
    }
    EXPECT_EQ(registry.requests().size(), 1u);
    installed.expect_untouched(sandbox);

    // Blank --url means the built-in registry; --dry-run still sends nothing there.
    r = installed.run({"version", "update", "--url", "   ", "--dry-run"}, sandbox);
    EXPECT_EQ(r.out, "Updating from " + tolv::commands::version::builtin_base_url() +
                         "/latest/" + kAsset + "\n(dry-run) would download and replace the running binary\n");

    // --force skips the freshness question and installs; the checksum shows in the debug log.
    r = installed.run({"version", "update", "--url", registry.base_url(), "--force"}, sandbox,
                      {"TOLVANE_LOG=tolv::commands::version::update=debug"});
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(registry.requests(), (std::vector<std::string>{head, get, get + ".sha256"}));
    EXPECT_EQ(read_file(installed.exe()), new_build_script());
    EXPECT_NE(r.out.find(" DEBUG tolv::commands::version::update: checksum verified: " +
                         FakeRegistry::sha256_hex(new_build_script()) + "\n"),
              std::string::npos)
        << r.out;
}

TEST_F(VersionUpdateE2E, AnUnknownRemoteDateDoesNotStopTheUpdate) {
    Installed installed(sandbox);
    // A Last-Modified that is no date leaves the freshness unknown: the update goes on.
    auto asset = release(new_build_script());
    asset.last_modified = "yesterday";
    registry.publish(kAsset, asset);
    auto r = update(installed);
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(read_file(installed.exe()), new_build_script());
}

TEST_F(VersionUpdateE2E, PlainHttpIsOnlyForLoopback) {
    Installed installed(sandbox);
    const auto r = installed.run({"version", "update", "--url", "http://registry.example.invalid/pkg"}, sandbox);
    EXPECT_EQ(r.status, 1) << describe(r);
    EXPECT_EQ(r.err, std::string("Error: refusing to download an update over plain HTTP from "
                                 "http://registry.example.invalid/pkg/latest/") +
                         kAsset + "; use an https:// URL\n");
    installed.expect_untouched(sandbox);
}

// Every hop of the downloads keeps to the first URL's rule: https, or plain HTTP only on this
// machine. The registry also serves as the HTTP proxy, so a redirect that is followed to
// another host is answered here too (with a build whose checksum matches) and nothing leaves
// the machine.
TEST_F(VersionUpdateE2E, RedirectsKeepToTheTransportRule) {
    const std::string script = new_build_script();
    const std::string asset_path = std::string("latest/") + kAsset;
    const std::string mirrored = std::string(FakeRegistry::package_path) + "/mirror/" + kAsset;
    struct Case {
        std::string name;
        std::string redirected;  // the path below the package that redirects
        std::string host;        // where to; empty: this machine under another name
        bool installed;
    };
    const Case cases[] = {
        {"asset to plain HTTP elsewhere", asset_path, "mirror.example.invalid", false},
        {"checksum to plain HTTP elsewhere", asset_path + ".sha256", "mirror.example.invalid", false},
        {"asset to another loopback origin", asset_path, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        Installed installed(box);
        FakeRegistry source;
        source.publish(kAsset, release(script));
        source.publish(kAsset, release(script), "mirror");
        const std::string host = c.host.empty() ? "localhost:" + std::to_string(source.port()) : c.host;
        const std::string to = "http://" + host + mirrored + (c.redirected.ends_with(".sha256") ? ".sha256" : "");
        source.redirect(c.redirected, to);
        const auto r = installed.run({"version", "update", "--force", "--url", source.base_url()}, box,
                                     {"HTTP_PROXY=" + source.origin()});
        const std::vector<std::string> seen = source.requests();
        const bool followed = std::any_of(seen.begin(), seen.end(),
                                          [](const std::string& q) { return q.find("/mirror/") != std::string::npos; });
        if (c.installed) {
            EXPECT_EQ(r.status, 0) << describe(r);
            EXPECT_EQ(read_file(installed.exe()), script);
            EXPECT_TRUE(followed);
            continue;
        }
        EXPECT_EQ(r.status, 1) << describe(r);
        EXPECT_EQ(r.err, "Error: GET " + source.base_url() + "/" + c.redirected +
                             "\n\nCaused by:\n    refusing to follow a redirect to plain HTTP at " + to +
                             "; an update comes only over https\n");
        EXPECT_FALSE(followed) << "the redirect was followed";
        installed.expect_untouched(box);
    }
}

// The executable may itself carry the staging file's name: it is never its own staging file, so
// a failed update leaves it as it was, and an update replaces it.
TEST_F(VersionUpdateE2E, AnExecutableNamedLikeTheStagingFileIsKeptOrReplaced) {
    Installed installed(sandbox, "tolv.new");
    const std::string staging = (installed.exe().parent_path() / "tolv.new.new").string();
    registry.publish(kAsset, release(failing_build()));
    auto r = update(installed);
    EXPECT_EQ(r.status, 1) << describe(r);
    EXPECT_EQ(r.err, "Error: smoke test of the new binary at " + staging + "\n\nCaused by:\n    " + staging +
                         " --version exited with exit code: 1: cannot load library\n");
    installed.expect_untouched(sandbox);

    registry.publish(kAsset, release(new_build_script()));
    r = update(installed);
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_TRUE(read_file(installed.exe()) == new_build_script()) << "the executable was not replaced";
    EXPECT_FALSE(fs::exists(staging));
}

// Whatever already has the staging file's name (a build the user fetched by hand, a link to
// nowhere) is not the update's: it stops before it downloads anything, names the file and
// leaves it exactly as it was.
TEST_F(VersionUpdateE2E, AFileWithTheStagingNameIsLeftAlone) {
    const std::string head = std::string("HEAD /api/packages/quorvik/generic/tolvane/latest/") + kAsset;
    const std::string by_hand = std::string("MZ a build fetched by hand\0\x7f\xfe\r\n", 31);
    struct Case {
        std::string name;
        std::optional<std::string> link_to;  // a symbolic link to this, else a file of `by_hand`
    };
    std::vector<Case> cases = {{"a build fetched by hand", std::nullopt}};
    if (can_make_symlinks()) cases.push_back({"a link to nowhere", "gone/tolv"});
    registry.publish(kAsset, release(new_build_script()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        Installed installed(box);
        const fs::path staging = installed.exe().parent_path() / "tolv.new";
        if (c.link_to) fs::create_symlink(*c.link_to, staging);
        else write_file(staging, by_hand);
        const std::size_t asked_before = registry.requests().size();

        const auto r = update(installed);
        EXPECT_EQ(r.status, 1) << describe(r);
        EXPECT_EQ(r.out, "Updating from " + download_url() + "\n");
        EXPECT_EQ(r.err, "Error: " + staging.string() +
                             " already exists beside the executable and was not made by this update; move it away or "
                             "remove it, then run `tolv version update` again\n");
        // Only the question whether there is a newer build; nothing was downloaded.
        const auto asked = registry.requests();
        EXPECT_EQ(std::vector<std::string>(asked.begin() + static_cast<std::ptrdiff_t>(asked_before), asked.end()),
                  std::vector<std::string>{head});

        if (c.link_to) {
            ASSERT_TRUE(fs::is_symlink(fs::symlink_status(staging))) << "the link was removed";
            EXPECT_EQ(fs::read_symlink(staging), fs::path(*c.link_to));
        } else {
            ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(staging))) << "the file was removed";
            EXPECT_TRUE(read_file(staging) == by_hand) << "the file was changed";
        }
        // With the user's file out of the way, nothing else is left beside the executable.
        fs::remove(staging);
        installed.expect_untouched(box);
    }
}

namespace {

#ifdef _WIN32
// The stand-in of testing/windows-helper that starts a program, writes "<its own process id>
// <that program's id>" to its executable's name with ".started" added, and waits a minute.
constexpr int kStandInTellsAndHangs = -4;
#else
// `installed` with `args`, started as an interactive shell starts a command: in a process group
// of its own (the one a terminal's Ctrl-C would reach), with the default action for every
// signal. Its standard streams are /dev/null.
pid_t start_as_a_job(const Installed& installed, const Sandbox& sandbox, std::vector<std::string> args) {
    args.insert(args.begin(), installed.exe().string());
    std::vector<std::string> env = Installed::environment(sandbox);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::setpgid(0, 0);
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::sigaction(sig, &default_action, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd : {0, 1, 2}) ::dup2(null, fd);
        ::close_range(3, ~0U, 0);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}
#endif

}  // namespace

// An interrupt while the staged build answers the smoke test ends that build and everything it
// started (they run in a process group of their own, which the terminal's Ctrl-C does not
// reach), removes the staging file and ends tolv as the interrupt would have.
TEST_F(VersionUpdateE2E, AnInterruptDuringTheSmokeTestEndsTheStagedBuildAndRemovesIt) {
    using namespace std::chrono_literals;
    Installed installed(sandbox);
    const fs::path staging = installed.exe().parent_path() / "tolv.new";
    const std::vector<std::string> args = {"version", "update", "--url", registry.base_url()};
#ifdef _WIN32
    registry.publish(kAsset, release(stand_in_build(kStandInTellsAndHangs, "", "")));
    fs::path started = staging;
    started += ".started";

    PROCESS_INFORMATION info{};
    ASSERT_TRUE(windows::start_on_own_console(installed.exe().wstring(), args, Installed::environment(sandbox), nullptr, info))
        << ::GetLastError();
    // The file appears whole, but on a loaded machine reading it or opening the programs it
    // names can fail for a moment, so both are tried again until the two programs are held.
    std::vector<HANDLE> staged_programs;
    std::string told;
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (::WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT && std::chrono::steady_clock::now() < until) {
        if (fs::exists(started)) {
            told = read_file(started);
            std::istringstream ids(told);
            for (unsigned long id = 0; ids >> id;) {
                if (const HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id))) staged_programs.push_back(h);
            }
            if (staged_programs.size() == 2) break;
            for (const HANDLE h : staged_programs) ::CloseHandle(h);
            staged_programs.clear();
        }
        std::this_thread::sleep_for(10ms);
    }
    std::error_code ignored;
    fs::remove(started, ignored);
    EXPECT_EQ(staged_programs.size(), 2u) << "the staged build did not tell that it runs; it told \"" << told << "\"";
    const auto interrupted = windows::press_ctrl_c(info);
    EXPECT_TRUE(interrupted.attached);
    EXPECT_TRUE(interrupted.pressed);
    EXPECT_TRUE(interrupted.ended);
    EXPECT_EQ(interrupted.code, 130u);
    for (const HANDLE h : staged_programs) {
        EXPECT_EQ(::WaitForSingleObject(h, 30'000), WAIT_OBJECT_0) << "the staged build or its program still runs";
        ::CloseHandle(h);
    }
    EXPECT_FALSE(fs::exists(staging)) << "the staging file was left behind";
#else
    // The staged build and the program it starts hold the writing end of a pipe until they end;
    // the build writes its process id there first, which is also its process group's.
    const fs::path watch = sandbox.dir() / "watch";
    ASSERT_EQ(::mkfifo(watch.c_str(), 0600), 0);
    registry.publish(kAsset, release("#!/bin/sh\nexec 3>'" + watch.string() +
                                     "'\nsleep 600 &\necho \"started $$\" >&3\nexec sleep 600\n"));
    const struct {
        const char* what;
        int sig;
        bool to_group;  // to the foreground group, as the terminal sends Ctrl-C
    } cases[] = {{"Ctrl-C", SIGINT, true}, {"kill", SIGTERM, false}, {"a closed terminal", SIGHUP, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int reader = ::open(watch.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        const pid_t tolv = start_as_a_job(installed, sandbox, args);
        ASSERT_GT(tolv, 0);
        const auto tolv_ended = [&] {
            siginfo_t info{};
            return ::waitid(P_PID, static_cast<id_t>(tolv), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == tolv;
        };
        // The pipe is read until the line comes, or until its end when every writer is gone.
        std::string seen;
        bool at_end = false;
        auto until = std::chrono::steady_clock::now() + 60s;
        while (!seen.ends_with("\n") && !at_end && std::chrono::steady_clock::now() < until) {
            pollfd p{reader, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                if (tolv_ended()) break;  // before the smoke test began
                continue;
            }
            char buffer[64];
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n > 0) seen.append(buffer, static_cast<std::size_t>(n));
            at_end = n == 0;
        }
        if (!seen.starts_with("started ")) {
            ::kill(tolv, SIGKILL);
            ::waitpid(tolv, nullptr, 0);
            ::close(reader);
            FAIL() << "the staged build never began its smoke test";
        }
        const pid_t staged_group = static_cast<pid_t>(std::stol(seen.substr(8)));
        ::kill(c.to_group ? -tolv : tolv, c.sig);
        int status = 0;
        while (::waitpid(tolv, &status, 0) < 0 && errno == EINTR) {
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig)
            << (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                  : "signal " + std::to_string(WTERMSIG(status)));
        until = std::chrono::steady_clock::now() + 30s;
        while (!at_end && std::chrono::steady_clock::now() < until) {
            pollfd p{reader, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) continue;
            char buffer[64];
            at_end = ::read(reader, buffer, sizeof buffer) == 0;
        }
        EXPECT_TRUE(at_end) << "the staged build or the program it started still runs";
        if (!at_end) ::kill(-staged_group, SIGKILL);
        ::close(reader);
        EXPECT_FALSE(fs::exists(staging)) << "the staging file was left behind";
    }
#endif
    installed.expect_untouched(sandbox);
}
