#pragma once
// Starting other programs, always through an argument vector: no shell ever reads an argument,
// so a URL or a path can only ever be data.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "youtrack_client/error.hpp"

namespace tolv::platform {

// Starts `program` (looked up on PATH, as the shell would) with `args`, inheriting the standard
// streams, and does not wait for it. Throws the system's error when it cannot be started.
void spawn_detached(const std::string& program, const std::vector<std::string>& args);

// Hands `url` to the system's default-browser launcher, not waited for.
void launch_browser(const std::string& url);

struct Captured {
    bool exited = false;  // ended normally; otherwise `signal` killed it
    int exit_code = 0;
    int signal = 0;
    bool timed_out = false;  // it had not ended at the time limit and was ended then
    std::string out;
    std::string err;

    bool success() const { return exited && exit_code == 0; }
    // "exit code: 3" or "signal: 9 (SIGKILL)".
    std::string status_text() const;
};

// Runs the executable at `path` (no PATH search) with `args`, waits for it and captures its
// standard output and error; standard input is empty. Throws the system's error when it cannot
// be started (a missing file, no execute permission, not an executable of this machine).
// It runs in a process group of its own, which the terminal's interrupt does not reach: when
// it has not ended within `limit`, and also when it ends and leaves programs it started behind,
// the whole group is killed; when an interrupt (SIGINT, SIGTERM, SIGHUP; Ctrl-C on Windows)
// ends this program meanwhile, the group is killed before the other interrupt clean-ups run.
Captured run_captured(const std::filesystem::path& path, const std::vector<std::string>& args,
                      std::chrono::milliseconds limit = std::chrono::seconds(60));

// The path of the running executable, symbolic links resolved.
std::filesystem::path current_executable();

}  // namespace tolv::platform
