#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

extern char** environ;

namespace tolv::platform {

namespace {

// A broken executable must not hang the caller for ever.
constexpr std::chrono::seconds kCapturedRunLimit{60};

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

struct Fd {
    int fd = -1;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

}  // namespace

void spawn_detached(const std::string& program, const std::vector<std::string>& args) {
    auto argv = argv_of(program, args);
    pid_t pid = 0;
    // posix_spawnp searches PATH itself and reports a missing program as its own error.
    const int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) throw os_error(rc);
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

Captured run_captured(const std::filesystem::path& path, const std::vector<std::string>& args) {
    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) throw os_error(errno);
    Fd out_read{out_pipe[0]}, out_write{out_pipe[1]};
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) throw os_error(errno);
    Fd err_read{err_pipe[0]}, err_write{err_pipe[1]};

    FileActions fa;
    posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa.actions, out_write.fd, 1);
    posix_spawn_file_actions_adddup2(&fa.actions, err_write.fd, 2);

    const std::string program = path.string();
    auto argv = argv_of(program, args);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), &fa.actions, nullptr, argv.data(), environ);
    if (rc != 0) throw os_error(rc);
    out_write.reset();
    err_write.reset();

    // Both pipes are read as data arrives: a child that fills one while we wait on the other
    // would otherwise block for ever.
    Captured result;
    const auto deadline = std::chrono::steady_clock::now() + kCapturedRunLimit;
    while (out_read.fd >= 0 || err_read.fd >= 0) {
        pollfd fds[2];
        nfds_t n = 0;
        if (out_read.fd >= 0) fds[n++] = {out_read.fd, POLLIN, 0};
        if (err_read.fd >= 0) fds[n++] = {err_read.fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        const int ready = ::poll(fds, n, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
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
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw os_error(errno);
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
    if (ec) throw os_error(ec.value());
    // The kernel marks an executable whose file was removed or replaced.
    const std::string text = path.string();
    constexpr std::string_view deleted = " (deleted)";
    if (text.size() > deleted.size() && text.ends_with(deleted)) throw os_error(ENOENT);
    return path;
}

}  // namespace tolv::platform
