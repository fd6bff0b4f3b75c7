#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "platform/signals.hpp"

extern char** environ;

namespace tolv::platform {

namespace {

std::vector<char*> argv_of(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
};

struct SpawnAttributes {
    posix_spawnattr_t attributes;
    SpawnAttributes() { posix_spawnattr_init(&attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

struct Fd {
    int fd = -1;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Whether the child has ended. It stays unreaped, so its id still names its process group and
// cannot be given to another process meanwhile.
bool child_ended(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// A descriptor that becomes readable when the child ends; -1 where the system has none.
int exit_descriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// The process group of the program that run_captured waits for; 0 while there is none. An
// interrupt that ends this program ends that group first: it runs apart from the terminal's
// foreground group, so nothing else would end it.
volatile std::sig_atomic_t g_captured_group = 0;

void end_captured_group() noexcept {
    const pid_t group = g_captured_group;
    if (group > 0) ::kill(-group, SIGKILL);
}

}  // namespace

void spawn_detached(const std::string& program, const std::vector<std::string>& args) {
    auto argv = argv_of(program, args);
    pid_t pid = 0;
    // posix_spawnp searches PATH itself and reports a missing program as its own error.
    const int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) throw youtrack_client::os_error(rc);
}

void launch_browser(const std::string& url) {
#if defined(__APPLE__)
    spawn_detached("open", {url});
#else
    spawn_detached("xdg-open", {url});
#endif
}

std::string Captured::status_text() const {
    if (exited) return fmt::format("exit code: {}", exit_code);
    const char* name = ::sigabbrev_np(signal);
    return name ? fmt::format("signal: {} (SIG{})", signal, name) : fmt::format("signal: {}", signal);
}

Captured run_captured(const std::filesystem::path& path, const std::vector<std::string>& args,
                      std::chrono::milliseconds limit) {
    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) throw youtrack_client::os_error(errno);
    Fd out_read{out_pipe[0]}, out_write{out_pipe[1]};
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) throw youtrack_client::os_error(errno);
    Fd err_read{err_pipe[0]}, err_write{err_pipe[1]};

    FileActions fa;
    posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa.actions, out_write.fd, 1);
    posix_spawn_file_actions_adddup2(&fa.actions, err_write.fd, 2);
    // A group of its own, so that whatever it starts can be ended with it.
    SpawnAttributes sa;
    posix_spawnattr_setpgroup(&sa.attributes, 0);

    // Interrupts are held back from the start until the group's end on an interrupt is armed;
    // the program starts with this program's own signal mask, not the one holding them back.
    sigset_t mask;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    posix_spawnattr_setsigmask(&sa.attributes, &mask);
    posix_spawnattr_setflags(&sa.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);

    const std::string program = path.string();
    auto argv = argv_of(program, args);
    pid_t pid = 0;
    std::optional<DeferInterrupts> starting(std::in_place);
    const int rc = ::posix_spawn(&pid, program.c_str(), &fa.actions, &sa.attributes, argv.data(), environ);
    if (rc != 0) throw youtrack_client::os_error(rc);
    g_captured_group = pid;
    const InterruptCleanup end_group_on_interrupt(end_captured_group);
    starting.reset();
    out_write.reset();
    err_write.reset();
    Fd exited{exit_descriptor(pid)};

    // Both pipes are read as data arrives: a child that fills one while we wait on the other
    // would otherwise block for ever. Programs it left running would keep the pipes open, so
    // its end also ends its group.
    Captured result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool ended = false;
    for (;;) {
        if (!ended && child_ended(pid)) {
            ended = true;
            ::kill(-pid, SIGKILL);
        }
        if (ended && out_read.fd < 0 && err_read.fd < 0) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = !ended;
            ::kill(-pid, SIGKILL);
            break;
        }
        pollfd fds[3];
        nfds_t n = 0;
        if (out_read.fd >= 0) fds[n++] = {out_read.fd, POLLIN, 0};
        if (err_read.fd >= 0) fds[n++] = {err_read.fd, POLLIN, 0};
        if (!ended && exited.fd >= 0) fds[n++] = {exited.fd, POLLIN, 0};
        // Without an exit descriptor the child's end is looked for every 100 ms.
        const auto wait = !ended && exited.fd < 0 ? std::min<std::int64_t>(left.count(), 100) : left.count();
        const int ready = ::poll(fds, n, static_cast<int>(wait));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].revents == 0 || fds[i].fd == exited.fd) continue;
            Fd& source = fds[i].fd == out_read.fd ? out_read : err_read;
            std::string& sink = fds[i].fd == out_read.fd ? result.out : result.err;
            char buffer[16384];
            const ssize_t r = ::read(source.fd, buffer, sizeof buffer);
            if (r > 0) {
                sink.append(buffer, static_cast<std::size_t>(r));
            } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
                source.reset();
            }
        }
    }
    // Once reaped, the group's id may be given to another process.
    g_captured_group = 0;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw youtrack_client::os_error(errno);
    }
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

std::filesystem::path current_executable() {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw youtrack_client::os_error(ec.value());
    // The kernel marks an executable whose file was removed or replaced.
    const std::string text = path.string();
    constexpr std::string_view deleted = " (deleted)";
    if (text.size() > deleted.size() && text.ends_with(deleted)) throw youtrack_client::os_error(ENOENT);
    return path;
}

}  // namespace tolv::platform
