// `tolv board list` against a server that pages on for ever with fresh small records
// (`[{"id":"1","name":""},...]`, 100 to a page, as asked): how far the read goes, how it ends,
// and the peak resident memory of the whole `tolv` process. Small records cost several times
// their bytes once decoded, so the bound on the bytes of a whole read alone would let memory
// grow far past it. Should the process pass `--stop-at` MiB (default 1536), it is killed there,
// so that a build without a bound on memory cannot exhaust the machine.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fake_youtrack/server.hpp"

namespace {

// The resident memory of `pid` now, in KiB (0 when it cannot be read).
long resident_kib(pid_t pid) {
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    long stop_at_mib = 1536;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "--stop-at") stop_at_mib = std::atol(argv[i + 1]);
    }

    fake_youtrack::ServerOptions server_options;
    server_options.record_requests = false;
    fake_youtrack::FakeYouTrack server(fake_youtrack::Fixture::basic(), server_options);
    std::atomic<long> last_skip{0};
    server.route("GET", "/api/agiles", [&](fake_youtrack::Call& call) {
        const long skip = std::stol(call.query("$skip").value_or("0"));
        const long top = std::stol(call.query("$top").value_or("42"));
        last_skip = skip;
        std::string body = "[";
        for (long i = 0; i < top; ++i) body += fmt::format(R"({}{{"id":"{}","name":""}})", i ? "," : "", skip + i);
        fake_youtrack::Reply reply;
        reply.body = body + "]";
        return reply;
    });

    const auto dir = std::filesystem::temp_directory_path() / fmt::format("tolv-paging-bench-{}", getpid());
    std::filesystem::create_directories(dir);
    const auto config = dir / "config.yml";
    std::ofstream(config) << "url: " << server.base_url() << "\ntoken: " << server.token() << "\n";
    const auto err_file = dir / "stderr";

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(null, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execl(TOLV_BINARY, TOLV_BINARY, "--config", config.c_str(), "board", "list", static_cast<char*>(nullptr));
        _exit(127);
    }
    bool stopped = false;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (!stopped && resident_kib(pid) > stop_at_mib * 1024) {
            kill(pid, SIGKILL);
            stopped = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string message;
    {
        std::ifstream err(err_file);
        for (std::string line; std::getline(err, line);) message += "\n    " + line;
    }
    std::filesystem::remove_all(dir);

    fmt::print("tolv board list against a server that pages on for ever with fresh small records\n");
    fmt::print("  pages read: {} ({} records), {:.1f} s\n", last_skip / 100 + 1, last_skip + 100, seconds);
    if (stopped) {
        fmt::print("  stopped: the process passed {} MiB of resident memory\n", stop_at_mib);
    } else {
        fmt::print("  exit status {}; its error output:{}\n",
                   WIFEXITED(status) ? WEXITSTATUS(status) : -1, message);
    }
    fmt::print("  peak resident memory: {:.1f} MiB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
