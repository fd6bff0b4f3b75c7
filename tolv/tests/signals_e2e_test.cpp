// Interrupting the real binary: the terminal and the directory are left as they were, and the
// process still ends by the signal it got.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "platform/command_line_windows.hpp"
#include "youtrack_client/win32.hpp"
#else
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_youtrack/server.hpp"
#include "support/tolv_runner.hpp"

namespace {

using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fault;
using fake_youtrack::Fixture;
using tolv::testing::Sandbox;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Windows has no POSIX signals and no pseudo-terminal whose echo setting a test could read; its
// Ctrl-C is a console event, pressed below by joining the console of the program.
constexpr const char* kNoSignals = "POSIX signals and a pseudo-terminal's echo setting; Windows has neither";

#ifndef _WIN32
// The real binary started in the background, with the environment of Sandbox::tolv and the
// default action for every signal, as an interactive shell starts it.
class Running {
public:
    // `terminal`: the pseudo-terminal side that becomes the child's controlling terminal and
    // standard streams; -1 for /dev/null. `may_dump_core`: the child may write a core file (in
    // `cwd`), as far as the system lets it; otherwise it never does.
    Running(const Sandbox& sandbox, std::vector<std::string> args, const fs::path& cwd, int terminal = -1,
            bool may_dump_core = false) {
        args.insert(args.begin(), TOLV_BINARY);
        std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + sandbox.dir().string(),
                                        "XDG_CONFIG_HOME=" + (sandbox.dir() / "config").string()};
        // The sanitizers' run-time turns core files off unless told otherwise.
        if (may_dump_core) env.push_back("ASAN_OPTIONS=disable_coredump=0");
        rlimit core{0, 0};
        if (may_dump_core && getrlimit(RLIMIT_CORE, &core) == 0) core.rlim_cur = core.rlim_max;
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string dir = cwd.string();
        pid_ = fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and exec.
            struct sigaction default_action {};
            default_action.sa_handler = SIG_DFL;
            for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(sig, &default_action, nullptr);
            // Unless asked for, SIGQUIT's default action leaves no core file behind.
            setrlimit(RLIMIT_CORE, &core);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            if (chdir(dir.c_str()) != 0) _exit(126);
            int io = terminal;
            if (terminal >= 0) {
                setsid();
                if (ioctl(terminal, TIOCSCTTY, 0) != 0) _exit(125);
            } else {
                io = open("/dev/null", O_RDWR);
            }
            dup2(io, 0);
            dup2(io, 1);
            dup2(io, 2);
            close_range(3, ~0U, 0);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        if (pid_ < 0) ADD_FAILURE() << "fork failed";
    }
    ~Running() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            wait();
        }
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    void signal(int sig) const { kill(pid_, sig); }
    // The raw wait status.
    int wait() {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        waited_ = true;
        return status;
    }

private:
    pid_t pid_ = -1;
    bool waited_ = false;
};

std::string signal_name(int sig) { return std::string("SIG") + sigabbrev_np(sig); }
#endif

// A download that has begun and then hangs, interrupted by each signal a user or the system
// sends: the hidden temporary file goes, the file that was there stays.
TEST(InterruptedDownload, RemovesItsTemporaryFileAndDiesOfTheSignal) {
    Fixture f = Fixture::basic();
    f.issue("DEMO", "Files").attachment("notes.txt", "first line\n", "text/plain");
    FakeYouTrack server(f);
    Sandbox sandbox;
    sandbox.add_instance("main", server.base_url(), server.token());
    const fs::path work = sandbox.dir() / "work";
    fs::create_directories(work);
    tolv::testing::write_file(work / "notes.txt", "keep me");
    const std::string url = server.with_store([](fake_youtrack::Store& s) {
        return s.issues.back().data["attachments"][0]["url"].get<std::string>();
    });
    const std::string file_path = url.substr(0, url.find('?'));
#ifdef _WIN32
    server.fault("GET", file_path, Fault::stalled(std::string(4096, 'x'), 1'000'000));

    PROCESS_INFORMATION info{};
    ASSERT_TRUE(tolv::testing::windows::start_on_own_console(
        youtrack_client::win32::to_wide(TOLV_BINARY), {"issue", "attachment", "get", "DEMO-4", "notes.txt"},
        {"HOME=" + sandbox.dir().string(), "XDG_CONFIG_HOME=" + (sandbox.dir() / "config").string()}, work.c_str(), info))
        << ::GetLastError();
    const auto until = std::chrono::steady_clock::now() + 60s;
    const auto asked = [&] {
        std::size_t n = 0;
        for (const auto& r : server.requests()) n += r.method == "GET" && r.path == file_path;
        return n;
    };
    bool created = false;
    while (!(created && asked() > 0) && std::chrono::steady_clock::now() < until) {
        for (const auto& e : fs::directory_iterator(work)) created |= e.path().filename().string().starts_with(".notes.txt.");
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(created) << "no temporary file appeared";
    const auto interrupted = tolv::testing::windows::press_ctrl_c(info);
    EXPECT_TRUE(interrupted.attached);
    EXPECT_TRUE(interrupted.pressed);
    EXPECT_TRUE(interrupted.ended);
    EXPECT_EQ(interrupted.code, 130u);  // how Windows builds end on an interrupt, as a shell reports one
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(tolv::testing::read_file(work / "notes.txt"), "keep me");
#else
    std::size_t round = 0;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_name(sig));
        ++round;
        server.fault("GET", file_path, Fault::stalled(std::string(4096, 'x'), 1'000'000));
        const int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, work.c_str(), IN_CREATE), 0);
        Running tolv(sandbox, {"issue", "attachment", "get", "DEMO-4", "notes.txt"}, work);

        // Wait for the temporary file to appear.
        bool created = false;
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (!created && std::chrono::steady_clock::now() < until) {
            pollfd p{watch, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0) continue;
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::string(event->name).starts_with(".notes.txt.")) created = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        close(watch);
        ASSERT_TRUE(created) << "no temporary file appeared";
        // The temporary file may come before the request goes out: the signal is sent once the
        // server has the request, so that the download is under way (and the fault is used).
        const auto asked = [&] {
            std::size_t n = 0;
            for (const auto& r : server.requests()) n += r.method == "GET" && r.path == file_path;
            return n;
        };
        while (asked() < round && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
        ASSERT_EQ(asked(), round) << "the download was never asked for";
        tolv.signal(sig);
        const int status = tolv.wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), sig);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(work)) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"notes.txt"});
        EXPECT_EQ(tolv::testing::read_file(work / "notes.txt"), "keep me");
    }
#endif
}

// The token prompt turns echo off; an interrupt there (Ctrl-C, Ctrl-\, a kill) gives the terminal
// back as it was.
TEST(InterruptedPrompt, RestoresTheTerminalsEchoAndDiesOfTheSignal) {
#ifdef _WIN32
    GTEST_SKIP() << kNoSignals;
#else
    FakeYouTrack server(Fixture::basic());
    const struct {
        const char* what;
        int sig;
        bool typed;  // its key typed at the terminal, else the signal sent by kill
    } cases[] = {{"Ctrl-C", SIGINT, true}, {"Ctrl-\\", SIGQUIT, true}, {"kill", SIGTERM, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox sandbox;
        int master = -1, terminal = -1;
        ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(terminal, F_SETFD, FD_CLOEXEC);
        termios before{};
        ASSERT_EQ(tcgetattr(terminal, &before), 0);
        ASSERT_TRUE(before.c_lflag & ECHO);
        {
            // A core file would hold what was typed of the token: a Ctrl-\ there must not write one.
            Running tolv(sandbox, {"auth", "login", "--base-url", server.base_url(), "--instance", "x"}, sandbox.dir(),
                         terminal, c.sig == SIGQUIT);
            // Wait for the prompt, then for echo to go off.
            std::string seen;
            const auto until = std::chrono::steady_clock::now() + 60s;
            while (seen.find("API token: ") == std::string::npos && std::chrono::steady_clock::now() < until) {
                pollfd p{master, POLLIN, 0};
                if (poll(&p, 1, 1000) <= 0) continue;
                char buffer[1024];
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n > 0) seen.append(buffer, static_cast<std::size_t>(n));
            }
            ASSERT_NE(seen.find("API token: "), std::string::npos) << seen;
            termios during{};
            while (tcgetattr(terminal, &during) == 0 && (during.c_lflag & ECHO) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(10ms);
            ASSERT_FALSE(during.c_lflag & ECHO) << "echo was never turned off";

            if (c.typed) {
                const char key = c.sig == SIGINT ? '\x03' : '\x1c';
                ASSERT_EQ(write(master, &key, 1), 1);
            } else {
                tolv.signal(c.sig);
            }
            const int status = tolv.wait();
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
            EXPECT_EQ(WTERMSIG(status), c.sig);
            EXPECT_FALSE(WCOREDUMP(status)) << "a core file was written";
        }
        termios after{};
        ASSERT_EQ(tcgetattr(terminal, &after), 0);
        EXPECT_TRUE(after.c_lflag & ECHO) << "echo left off";
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_TRUE(sandbox.app_files().empty());
        close(master);
        close(terminal);
    }
#endif
}

}  // namespace
