#pragma once
// Starts the standalone fake YouTrack server as a child process for a benchmark.
#include <string>
#include <vector>

#include <sys/types.h>

class ServerProcess {
public:
    // Runs `binary` with `args` plus "--port 0" and waits for its "listening on <url>" line.
    ServerProcess(const std::string& binary, std::vector<std::string> args);
    ~ServerProcess();
    const std::string& base_url() const { return base_url_; }

private:
    pid_t pid_ = -1;
    std::string base_url_;
};

// One run of a program: wall time, peak memory (KiB) and exit status (-1: no normal exit).
struct ProcessRun {
    double seconds;
    long max_rss_kib;
    int status;
};

// Runs `args` (args[0] looked up in PATH) with standard output to /dev/null.
ProcessRun run_measured(const std::vector<std::string>& args);
