// The standalone server as a process: announces its URL, serves, stops when asked (SIGTERM on
// Linux; on Windows, where there are no such signals, the end of its standard input pipe).
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#ifndef _WIN32
// posix_spawn is given the test's own environment through this.
extern char** environ;
#endif

namespace {

#ifdef _WIN32
// The server with its standard output (and error) and its standard input on pipes.
class ServerProcess {
public:
    // Two pipes are created: the child's standard output and standard error share one write end,
    // and its standard input is the read end of the other.
    explicit ServerProcess(const std::vector<std::string>& args) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE out_write = nullptr;
        HANDLE in_read = nullptr;
        if (!::CreatePipe(&out_read_, &out_write, &inherit, 0) || !::CreatePipe(&in_read, &in_write_, &inherit, 0)) {
            throw std::runtime_error("CreatePipe failed");
        }
        // The child inherits only its own ends.
        ::SetHandleInformation(out_read_, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(in_write_, HANDLE_FLAG_INHERIT, 0);
        // The executable path is quoted; the arguments are appended after single spaces.
        std::wstring command = L"\"" + std::filesystem::path(FAKE_YOUTRACK_SERVER_BIN).make_preferred().wstring() + L"\"";
        for (const auto& a : args) command += L" " + std::filesystem::path(a).wstring();
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in_read;
        startup.hStdOutput = out_write;
        startup.hStdError = out_write;
        // The child-side ends are closed in the parent whether or not the start succeeded. Then
        // out_read_ sees end of file when the child exits, and the child sees end of input once
        // in_write_ is closed.
        const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                              nullptr, &startup, &process_);
        ::CloseHandle(out_write);
        ::CloseHandle(in_read);
        if (!started) throw std::runtime_error("CreateProcessW failed");
        ::CloseHandle(process_.hThread);
    }
    // The process is terminated only if wait never saw it end.
    ~ServerProcess() {
        if (running_) {
            ::TerminateProcess(process_.hProcess, 1);
            ::WaitForSingleObject(process_.hProcess, INFINITE);
        }
        ::CloseHandle(process_.hProcess);
        ::CloseHandle(out_read_);
        // stop() may already have closed in_write_ and set it to null.
        if (in_write_) ::CloseHandle(in_write_);
    }
    // One line of its output, without the line end.
    std::string line() {
        // Reads one byte at a time so nothing past the newline is consumed. On end of file or a
        // failed read it returns what it has, and a trailing carriage return is dropped.
        std::string out;
        char c = 0;
        DWORD n = 0;
        while (::ReadFile(out_read_, &c, 1, &n, nullptr) && n == 1 && c != '\n') out += c;
        if (!out.empty() && out.back() == '\r') out.pop_back();
        return out;
    }
    // Closing the write end gives the server end of input, which is its request to stop on
    // Windows.
    void stop() {
        ::CloseHandle(in_write_);
        in_write_ = nullptr;
    }
    // Its exit code, or -1 when it did not end within a minute.
    int wait() {
        if (::WaitForSingleObject(process_.hProcess, 60000) != WAIT_OBJECT_0) return -1;
        running_ = false;
        DWORD code = 0;
        ::GetExitCodeProcess(process_.hProcess, &code);
        return static_cast<int>(code);
    }

private:
    PROCESS_INFORMATION process_{};
    HANDLE out_read_ = nullptr;
    HANDLE in_write_ = nullptr;
    bool running_ = true;
};
#else
// The server with its standard output on a pipe.
class ServerProcess {
public:
    // Only standard output is redirected; standard error stays the test's own.
    explicit ServerProcess(const std::vector<std::string>& arguments) {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // The child closes its copy of the read end, so the pipe's only reader is this process.
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args = {FAKE_YOUTRACK_SERVER_BIN};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // argv[0] is used as the path as given, with no PATH search.
        const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
        if (spawned != 0) throw std::runtime_error("posix_spawn failed");
    }
    // wait() sets pid_ to -1, so an already reaped server is neither killed nor waited for again.
    ~ServerProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
    }
    std::string line() {
        std::string out;
        char c = 0;
        while (::read(out_, &c, 1) == 1 && c != '\n') out += c;
        return out;
    }
    // SIGTERM is the stop request here; a failed kill fails the test fatally.
    void stop() { ASSERT_EQ(::kill(pid_, SIGTERM), 0); }
    // Its exit status, or -1 when it did not exit normally.
    int wait() {
        int status = 0;
        const pid_t ended = ::waitpid(pid_, &status, 0);
        pid_ = -1;
        // A server ended by a signal, including an unhandled SIGTERM, yields -1, so only an
        // orderly exit passes the check for 0.
        return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};
#endif

TEST(FakeServerBinary, AnnouncesItsUrlServesAndStopsOnSigterm) {
    // Port 0 leaves the choice to the system; the first output line reports the actual port.
    ServerProcess server({"--port", "0", "--issues", "250", "--token", "perm:bench"});
    const std::string line = server.line();
    const std::string prefix = "listening on http://127.0.0.1:";
    // rfind with position 0 is a starts-with test.
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    int port = std::stoi(line.substr(prefix.size()));

    httplib::Client client("127.0.0.1", port);
    // $top=1000 exceeds the 250 generated issues, so all of them come back in one page instead of
    // the default cap of 42.
    auto res = client.Get("/api/issues?fields=idReadable&$top=1000", {{"Authorization", "Bearer perm:bench"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(nlohmann::json::parse(res->body).size(), 250u);

    server.stop();
    // Exit code 0 shows the stop request led to an orderly shutdown, not a kill.
    EXPECT_EQ(server.wait(), 0);
}

}  // namespace
