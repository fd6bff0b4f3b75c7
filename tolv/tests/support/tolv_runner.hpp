#pragma once
// Runs the real `tolv` binary for end-to-end tests: a fresh temporary home per sandbox, a
// clean environment (PATH, HOME, XDG_CONFIG_HOME and what the case adds), standard input from
// a string, standard output and standard error captured through pipes, no shell.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "platform/command_line_windows.hpp"
#include "platform/process.hpp"
#include "youtrack_client/win32.hpp"
#else
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/portable.hpp"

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
    // Windows has no such limit: tests that use it skip there (TOLV_SKIP_ON_WINDOWS).
    std::optional<std::uint64_t> file_size_limit;
    std::chrono::seconds deadline{60};
    // Standard output goes to a pseudo-terminal of this many columns (carriage returns that
    // the terminal adds are removed from `out`). Not on Windows, which has no pseudo-terminals
    // of this kind: tests that use it skip there.
    std::optional<unsigned short> terminal_columns;
    // Working directory of the child; empty: the test's own.
    std::filesystem::path cwd;
    // On Windows the programs that the child starts and leaves running are ended with the run,
    // unless this is set (a browser launched through them must outlive it).
    bool leave_started_programs = false;
};

// What a test can arrange on this platform. Windows has no per-process file size limit and no
// pseudo-terminal of a chosen width, and its files are guarded by access lists, not mode bits
// (the configuration store's own tests read those).
#ifdef _WIN32
inline constexpr bool kFileSizeLimits = false;
inline constexpr bool kPseudoTerminals = false;
inline constexpr bool kFileModes = false;
#else
inline constexpr bool kFileSizeLimits = true;
inline constexpr bool kPseudoTerminals = true;
inline constexpr bool kFileModes = true;
#endif

// Skips the running test on Windows, with `reason` as the message; nothing elsewhere.
#ifdef _WIN32
#define TOLV_SKIP_ON_WINDOWS(reason) GTEST_SKIP() << reason
#else
#define TOLV_SKIP_ON_WINDOWS(reason) static_cast<void>(0)
#endif

// A new empty directory under the system's temporary directory, its name starting with `prefix`.
inline std::filesystem::path make_temp_dir(const std::string& prefix) {
#ifdef _WIN32
    std::random_device random;
    std::filesystem::path dir;
    do {
        dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
    } while (!std::filesystem::create_directory(dir));
    return dir;
#else
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
#endif
}

#ifndef _WIN32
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
#else
namespace windows {

struct OwnedHandle {
    HANDLE h = nullptr;
    OwnedHandle() = default;
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { reset(); }
    void reset() {
        if (h && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
        h = nullptr;
    }
};

// The environment block of a child: `env` in UTF-16, sorted by name without regard to case as
// Windows keeps it. Windows' own libraries need SystemRoot, so it is passed on when the test
// did not set it.
inline std::wstring environment_block(std::vector<std::string> env) {
    const auto name_of = [](const std::string& entry) {
        std::string name = entry.substr(0, entry.find('=', 1));
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return name;
    };
    if (std::none_of(env.begin(), env.end(), [&](const std::string& e) { return name_of(e) == "SYSTEMROOT"; })) {
        wchar_t root[MAX_PATH];
        const DWORD n = ::GetEnvironmentVariableW(L"SystemRoot", root, MAX_PATH);
        if (n > 0 && n < MAX_PATH) env.push_back("SystemRoot=" + youtrack_client::win32::to_utf8(std::wstring_view(root, n)));
    }
    std::stable_sort(env.begin(), env.end(), [&](const std::string& a, const std::string& b) { return name_of(a) < name_of(b); });
    std::wstring block;
    for (const auto& e : env) {
        block += youtrack_client::win32::to_wide(e);
        block += L'\0';
    }
    block += L'\0';
    return block;
}

// A start can fail for the machine's reasons rather than the program's: Wine, loaded by many
// tests at once, now and then fails CreateProcessW with an internal error that the next attempt
// does not meet, and a loader ends a program that it could not start (a library not found or
// not initialized) with a status of its own, below, before the program runs. Neither is the
// program's result: such a start is tried again, after a pause that grows.
inline constexpr int kStartAttempts = 4;
inline void pause_before_attempt(int attempt) { ::Sleep(static_cast<DWORD>(250 * attempt)); }

// Calls `create` (a CreateProcessW) until it succeeds or fails otherwise than by Wine's internal
// error; GetLastError() then tells how the last attempt failed.
template <class Create>
BOOL create_process(Create create) {
    for (int attempt = 1;; ++attempt) {
        if (create()) return TRUE;
        const DWORD error = ::GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == kStartAttempts) {
            ::SetLastError(error);
            return FALSE;
        }
        pause_before_attempt(attempt);
    }
}

// What an exit status means with which the loader ends a program that it could not start; empty
// for any other status. tolv itself ends with small statuses, and a crash with others.
inline std::string start_failure(DWORD status) {
    switch (status) {
    case 0xC0000135: return "a library it needs was not found";                  // STATUS_DLL_NOT_FOUND
    case 0xC0000139: return "an entry point of a library was not found";        // STATUS_ENTRYPOINT_NOT_FOUND
    case 0xC0000142: return "a library failed to initialize";                    // STATUS_DLL_INIT_FAILED
    case 0xC000007B: return "the executable or a library is of the wrong kind";  // STATUS_INVALID_IMAGE_FORMAT
    default: return {};
    }
}

// One attempt of run_process below. `loader_failure`: why the loader ended the program before it
// ran, else empty.
inline RunResult run_once(const std::vector<std::string>& argv_s, const std::vector<std::string>& env_s,
                          const RunOptions& options, std::string& loader_failure) {
    using youtrack_client::win32::to_wide;
    if (options.terminal_columns || options.file_size_limit) {
        ADD_FAILURE() << "a terminal or a file size limit asked for on Windows: the test must skip";
        return {};
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    OwnedHandle in_read, in_write, out_read, out_write, err_read, err_write;
    if (!::CreatePipe(&in_read.h, &in_write.h, &inheritable, 0) || !::CreatePipe(&out_read.h, &out_write.h, &inheritable, 0) ||
        !::CreatePipe(&err_read.h, &err_write.h, &inheritable, 0)) {
        ADD_FAILURE() << "CreatePipe failed: " << ::GetLastError();
        return {};
    }
    for (HANDLE h : {in_write.h, out_read.h, err_read.h}) ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);

    HANDLE inherited[] = {in_read.h, out_write.h, err_write.h};
    SIZE_T list_size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<unsigned char> list_storage(list_size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &list_size)) {
        ADD_FAILURE() << "InitializeProcThreadAttributeList failed: " << ::GetLastError();
        return {};
    }
    ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in_read.h;
    startup.StartupInfo.hStdOutput = out_write.h;
    startup.StartupInfo.hStdError = err_write.h;
    startup.lpAttributeList = list;

    OwnedHandle job;
    if (!options.leave_started_programs) job.h = ::CreateJobObjectW(nullptr, nullptr);
    if (job.h) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        // The remover of a replaced executable leaves the job, as it leaves the user's.
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_BREAKAWAY_OK;
        ::SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }

    const std::wstring application = to_wide(argv_s.at(0));
    std::wstring line = tolv::platform::windows::command_line(application, {argv_s.begin() + 1, argv_s.end()});
    std::wstring environment = environment_block(env_s);
    const std::wstring cwd = options.cwd.wstring();
    PROCESS_INFORMATION info{};
    const BOOL started = create_process([&] {
        return ::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                                CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT,
                                environment.data(), cwd.empty() ? nullptr : cwd.c_str(), &startup.StartupInfo, &info);
    });
    const DWORD start_error = ::GetLastError();
    ::DeleteProcThreadAttributeList(list);
    in_read.reset();
    out_write.reset();
    err_write.reset();
    if (!started) {
        ADD_FAILURE() << "CreateProcessW failed for " << argv_s[0] << ": "
                      << youtrack_client::win32::system_error(start_error).what();
        return {};
    }
    OwnedHandle process, thread;
    process.h = info.hProcess;
    thread.h = info.hThread;
    if (job.h && !::AssignProcessToJobObject(job.h, process.h)) job.reset();
    ::ResumeThread(thread.h);

    RunResult result;
    std::mutex mutex;
    std::condition_variable changed;
    int streams_open = 2;
    const auto drain = [&](HANDLE pipe, std::string& sink) {
        char buffer[65536];
        DWORD n = 0;
        while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) sink.append(buffer, n);
        std::lock_guard lock(mutex);
        --streams_open;
        changed.notify_all();
    };
    std::thread out_reader(drain, out_read.h, std::ref(result.out));
    std::thread err_reader(drain, err_read.h, std::ref(result.err));
    // A child that exits without reading its input ends the writes with a broken pipe.
    std::thread writer([&, pending = std::string_view(options.input)]() mutable {
        while (!pending.empty()) {
            DWORD n = 0;
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(pending.size(), 65536));
            if (!::WriteFile(in_write.h, pending.data(), chunk, &n, nullptr)) break;
            pending.remove_prefix(n);
        }
        in_write.reset();
    });

    const auto until = std::chrono::steady_clock::now() + options.deadline;
    const auto left_ms = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        return static_cast<DWORD>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    };
    bool timed_out = ::WaitForSingleObject(process.h, left_ms()) != WAIT_OBJECT_0;
    {
        // Programs the child started may hold its output open; the deadline holds for them too.
        std::unique_lock lock(mutex);
        if (!changed.wait_until(lock, until, [&] { return streams_open == 0; })) timed_out = true;
    }
    if (timed_out) {
        if (job.h) ::TerminateJobObject(job.h, 1);
        ::TerminateProcess(process.h, 1);
        ::WaitForSingleObject(process.h, INFINITE);
        // A program that left the job may hold the pipes still: its reads are cut short.
        ::CancelIoEx(out_read.h, nullptr);
        ::CancelIoEx(err_read.h, nullptr);
    }
    out_reader.join();
    err_reader.join();
    writer.join();
    DWORD code = 0;
    ::GetExitCodeProcess(process.h, &code);
    result.status = timed_out ? -1 : static_cast<int>(code);
    if (timed_out) ADD_FAILURE() << "the process did not finish within the deadline";
    if (!timed_out) loader_failure = start_failure(code);
    return result;
}

// Ctrl-C reaches the programs of one console. A test that presses it starts the program on a
// console of its own with this, and then joins that console to press it (press_ctrl_c). The
// console has no window: a window would make Wine start a desktop program, which would hold the
// test's output open for as long as any program uses the desktop (the test would seem to hang
// after it has ended). `cwd` null: the test's own. False, with GetLastError(), when the start
// failed.
inline bool start_on_own_console(const std::wstring& application, const std::vector<std::string>& args,
                                 const std::vector<std::string>& env, const wchar_t* cwd, PROCESS_INFORMATION& info) {
    std::wstring line = tolv::platform::windows::command_line(application, args);
    std::wstring environment = environment_block(env);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const BOOL started = create_process([&] {
        return ::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE,
                                CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment.data(), cwd, &startup, &info);
    });
    if (started) ::CloseHandle(info.hThread);
    return started;
}

// How a program took the Ctrl-C that press_ctrl_c pressed.
struct CtrlCResult {
    bool attached = false;  // the test could join the program's console
    bool pressed = false;
    bool ended = false;  // within 30 s; it is ended otherwise
    DWORD code = 0;      // its exit status
};

// Presses Ctrl-C on the console of the program that start_on_own_console started, waits for it
// to end, and closes its handle. The test itself ignores the Ctrl-C and goes back to its own
// console, if it had one.
inline CtrlCResult press_ctrl_c(PROCESS_INFORMATION& info) {
    CtrlCResult result;
    ::FreeConsole();
    result.attached = ::AttachConsole(info.dwProcessId);
    ::SetConsoleCtrlHandler(nullptr, TRUE);
    result.pressed = result.attached && ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    result.ended = ::WaitForSingleObject(info.hProcess, 30'000) == WAIT_OBJECT_0;
    ::FreeConsole();
    ::AttachConsole(ATTACH_PARENT_PROCESS);
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    if (!result.ended) ::TerminateProcess(info.hProcess, 1);
    ::GetExitCodeProcess(info.hProcess, &result.code);
    ::CloseHandle(info.hProcess);
    return result;
}

}  // namespace windows

// Starts `argv` (argv[0] is the program path) with exactly `env` and the arguments quoted by the
// C runtime's rules. The child inherits its three pipe ends and nothing else (no socket of the
// test's server), and runs in a job, so that the deadline also ends whatever it started. A start
// that Wine fails is tried again, and reported as such when it keeps failing: no status of
// Wine's is taken for the program's.
inline RunResult run_process(std::vector<std::string> argv_s, std::vector<std::string> env_s, const RunOptions& options) {
    for (int attempt = 1;; ++attempt) {
        std::string loader_failure;
        RunResult result = windows::run_once(argv_s, env_s, options, loader_failure);
        if (loader_failure.empty()) return result;
        if (attempt == windows::kStartAttempts) {
            std::ostringstream status;
            status << std::hex << std::uppercase << static_cast<std::uint32_t>(result.status);
            ADD_FAILURE() << "could not start " << argv_s[0] << " in " << attempt << " attempts: the loader ended it with "
                          << "status 0x" << status.str() << " (" << loader_failure << ") before it ran\n--- stderr ---\n"
                          << result.err;
            return {};
        }
        windows::pause_before_attempt(attempt);
    }
}
#endif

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

// Every entry below `dir`, by its path relative to `dir`, with a file's bytes ("<dir>" for a
// directory): two of them compared show whether anything was written, created or removed.
inline std::map<std::string, std::string> tree(const std::filesystem::path& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) {
        const std::string name = e.path().lexically_relative(dir).generic_string();
        out[name] = e.is_directory() ? "<dir>" : read_file(e.path());
    }
    return out;
}

// Permission bits of a file (e.g. 0600).
inline unsigned mode_of(const std::filesystem::path& path) {
    return static_cast<unsigned>(std::filesystem::status(path).permissions()) & 0777u;
}

// A temporary directory that serves as HOME; the configuration home is "<dir>/config", so the
// application directory is "<dir>/config/tolvane".
class Sandbox {
public:
    Sandbox() : dir_(make_temp_dir("tolv-e2e-")) {}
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

#ifdef _WIN32
// A stand-in for a build of tolv on Windows, where a script cannot be run as a program: the tests'
// helper program with its answer to `--version` (exit status, standard output, standard error)
// appended to its image, which Windows ignores when it runs the program. Three statuses make it
// do more: wait a minute; start a program that waits a minute, print "child <process id>" and
// wait as well; start that program, print the line and answer with status 0.
inline constexpr int kStandInHangs = -1;
inline constexpr int kStandInStartsAChildAndHangs = -2;
inline constexpr int kStandInStartsAChild = -3;
inline std::string stand_in_build(int status, const std::string& out, const std::string& err) {
    const auto helper = tolv::platform::current_executable().parent_path() / "windows-helper.exe";
    return read_file(helper) + "\n--tolv-test-answer--\n" + std::to_string(status) + '\0' + out + '\0' + err;
}
#endif

// For failure messages: the whole result.
inline std::string describe(const RunResult& r) {
    return "exit " + std::to_string(r.status) + (r.signal ? " signal " + std::to_string(r.signal) : std::string()) +
           "\n--- stdout ---\n" + r.out + "--- stderr ---\n" + r.err;
}

}  // namespace tolv::testing
