/*
 * Starts a server binary as a child process and learns its base URL from the first "listening on "
 * line it prints to standard output through a pipe. The destructor ends that child with SIGTERM
 * and reaps it. run_measured forks and runs a command with its output discarded, then waits for it
 * with wait4 to get its peak memory and exit status, timing from before the fork to after the
 * reap.
 */
#include "server_process.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <stdexcept>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

ServerProcess::ServerProcess(const std::string& binary, std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    // The binary's own path becomes argv[0].
    args.insert(args.begin(), binary);
    args.push_back("--port");
    args.push_back("0");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        // This is reached only when execv fails; _exit skips the parent's destructors copied into
        // the child.
        _exit(127);
    }
    // Without closing the write end here, fgets would never see end-of-file after the child exits,
    // and the loop would block.
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[512];
    while (f && std::fgets(line, sizeof line, f)) {
        std::string s(line);
        const std::string prefix = "listening on ";
        if (auto at = s.find(prefix); at != std::string::npos) {
            base_url_ = s.substr(at + prefix.size());
            while (!base_url_.empty() && (base_url_.back() == '\n' || base_url_.back() == '\r')) base_url_.pop_back();
            return;  // the pipe stays open; the server keeps writing nothing more
        }
    }
    throw std::runtime_error("the fake server did not start");
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
    }
}

ProcessRun run_measured(const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 both reaps the child and fills its resource usage, from which ru_maxrss gives the
    // peak.
    wait4(pid, &status, 0, &usage);
    // A child ended by a signal has no exit code, so its status is reported as -1.
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), usage.ru_maxrss,
            WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}
