#pragma once
// Runs the real `tolv` binary for end-to-end tests: a fresh temporary home per sandbox, a
// clean environment (PATH, HOME, XDG_CONFIG_HOME and what the case adds), standard input from
// a string, standard output and standard error captured through pipes, no shell.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tolv::testing {

struct RunResult {
    int status = -1;  // exit status; -1 when the process did not exit normally
    int signal = 0;   // the terminating signal, if any
    std::string out;
    std::string err;
};

struct RunOptions {
    std::vector<std::string> env;  // "NAME=value", added to the clean environment
    std::string input;             // standard input
    // RLIMIT_FSIZE for the child, to make file writes fail. SIGXFSZ keeps its default
    // action (ending the process), as in a user's shell: the binary must cope on its own.
    std::optional<rlim_t> file_size_limit;
    std::chrono::seconds deadline{60};
    // Standard output goes to a pseudo-terminal of this many columns (carriage returns that
    // the terminal adds are removed from `out`).
    std::optional<unsigned short> terminal_columns;
    // Working directory of the child; empty: the test's own.
    std::filesystem::path cwd;
};

// Forks and execs `argv` (argv[0] is the program path) with exactly `env`.
inline RunResult run_process(std::vector<std::string> argv_s, std::vector<std::string> env_s, const RunOptions& options) {
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);

    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2 failed";
        return {};
    }
    if (options.terminal_columns) {
        winsize size{};
        size.ws_row = 50;
        size.ws_col = *options.terminal_columns;
        // out_pipe[0] is the terminal's master side, out_pipe[1] the side the child writes to.
        if (openpty(&out_pipe[0], &out_pipe[1], nullptr, nullptr, &size) != 0) {
            ADD_FAILURE() << "openpty failed";
            return {};
        }
        fcntl(out_pipe[0], F_SETFD, FD_CLOEXEC);
        fcntl(out_pipe[1], F_SETFD, FD_CLOEXEC);
    } else if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2 failed";
        return {};
    }
    // A child that exits without reading its input must not kill the test with SIGPIPE.
    static const bool sigpipe_ignored = [] {
        signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)sigpipe_ignored;
    rlimit limit{};
    if (options.file_size_limit) limit.rlim_cur = limit.rlim_max = *options.file_size_limit;

    const std::string cwd = options.cwd.string();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &default_action, nullptr);
        if (options.file_size_limit) {
            sigaction(SIGXFSZ, &default_action, nullptr);
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        close_range(3, ~0U, 0);  // nothing of the test process (server sockets) leaks into the child
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    RunResult result;
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(err_pipe[0]);
        return result;
    }

    std::string_view pending = options.input;
    int in_fd = in_pipe[1];
    if (pending.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    if (in_fd >= 0) fcntl(in_fd, F_SETFL, O_NONBLOCK);
    const auto until = std::chrono::steady_clock::now() + options.deadline;
    int out_fd = out_pipe[0], err_fd = err_pipe[0];
    bool timed_out = false;
    while (out_fd >= 0 || err_fd >= 0 || in_fd >= 0) {
        pollfd fds[3];
        nfds_t n = 0;
        if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        const int ready = poll(fds, n, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in_fd) {
                const ssize_t w = write(in_fd, pending.data(), pending.size());
                if (w > 0) pending.remove_prefix(static_cast<std::size_t>(w));
                if (w < 0 && errno == EAGAIN) continue;
                if (w < 0 || pending.empty()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            char buffer[65536];
            const ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
            if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;  // EIO: the terminal's other side closed
            if (r > 0) {
                (fds[i].fd == out_fd ? result.out : result.err).append(buffer, static_cast<std::size_t>(r));
                continue;
            }
            close(fds[i].fd);
            (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
        }
    }
    if (timed_out) kill(pid, SIGKILL);
    for (int fd : {in_fd, out_fd, err_fd})
        if (fd >= 0) close(fd);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (options.terminal_columns) std::erase(result.out, '\r');
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
    if (timed_out) ADD_FAILURE() << "the process did not finish within the deadline";
    return result;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Names of the entries of a directory, sorted; none when it does not exist. Temporary files
// left behind show here.
inline std::vector<std::string> entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Permission bits of a file (e.g. 0600).
inline unsigned mode_of(const std::filesystem::path& path) {
    return static_cast<unsigned>(std::filesystem::status(path).permissions()) & 0777u;
}

// A temporary directory that serves as HOME; the configuration home is "<dir>/config", so the
// application directory is "<dir>/config/tolvane".
class Sandbox {
public:
    Sandbox() {
        char tmpl[] = "/tmp/tolv-e2e-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = tmpl;
    }
    ~Sandbox() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path app_dir() const { return dir_ / "config" / "tolvane"; }
    std::filesystem::path instance_file(const std::string& name) const { return app_dir() / ("config-" + name + ".yml"); }
    std::filesystem::path pointer_file() const { return app_dir() / "config.yml"; }

    // Names of the files in the application directory, sorted.
    std::vector<std::string> app_files() const { return entries(app_dir()); }

    // Stores an instance file (and the default pointer when asked), as a login would.
    void add_instance(const std::string& name, const std::string& url, const std::string& token, bool make_default = true,
                      const std::string& extra = {}) const {
        write_file(instance_file(name), "url: " + url + "\ntoken: " + token + "\n" + extra);
        if (make_default) write_file(pointer_file(), "default: " + name + "\n");
    }

    RunResult tolv(std::vector<std::string> args, RunOptions options = {}) const {
        args.insert(args.begin(), TOLV_BINARY);
        std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + dir_.string(),
                                        "XDG_CONFIG_HOME=" + (dir_ / "config").string()};
        env.insert(env.end(), options.env.begin(), options.env.end());
        return run_process(std::move(args), std::move(env), options);
    }

private:
    std::filesystem::path dir_;
};

// For failure messages: the whole result.
inline std::string describe(const RunResult& r) {
    return "exit " + std::to_string(r.status) + (r.signal ? " signal " + std::to_string(r.signal) : std::string()) +
           "\n--- stdout ---\n" + r.out + "--- stderr ---\n" + r.err;
}

}  // namespace tolv::testing
