// The memory bound of a command against servers that send more than any command should keep,
// measured as the peak resident memory of the whole `tolv` process:
//
// 1. `tolv board list` against a server that pages on for ever with fresh small records
//    (`[{"id":"1","name":""},...]`, 100 to a page, as asked): how far the read goes and how it
//    ends. Small records cost several times their bytes once decoded, so the bound on the bytes
//    of a whole read alone would let memory grow far past it.
// 2. `tolv list` over three issues whose sprint lists each hold about 0.75 GB of long names
//    (four pages of 100 sprints): each read stays below the bound on its own, the command
//    keeps them all.
//
// Should the process pass `--stop-at` MiB (default 1536), it is killed there, so that a build
// without a bound cannot exhaust the machine. `--tolv PATH` measures another build of tolv.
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

struct Outcome {
    bool stopped = false;
    int status = -1;
    std::string message;  // standard error, indented
    double seconds = 0;
    double peak_mib = 0;
};

// Runs `tolv --config <file for the server> <args>` to its end, or kills it past `stop_at_mib`.
Outcome run_tolv(const std::string& tolv, const fake_youtrack::FakeYouTrack& server,
                 const std::vector<std::string>& args, long stop_at_mib) {
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("tolv-paging-bench-{}", getpid());
    std::filesystem::create_directories(dir);
    const auto config = dir / "config.yml";
    std::ofstream(config) << "url: " << server.base_url() << "\ntoken: " << server.token() << "\n";
    const auto err_file = dir / "stderr";

    std::vector<std::string> argv = {tolv, "--config", config.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> c_argv;
    for (auto& a : argv) c_argv.push_back(a.data());
    c_argv.push_back(nullptr);

    Outcome outcome;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(null, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execv(c_argv[0], c_argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (!outcome.stopped && resident_kib(pid) > stop_at_mib * 1024) {
            kill(pid, SIGKILL);
            outcome.stopped = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.peak_mib = usage.ru_maxrss / 1024.0;
    {
        std::ifstream err(err_file);
        for (std::string line; std::getline(err, line);) outcome.message += "\n    " + line;
    }
    std::filesystem::remove_all(dir);
    return outcome;
}

void print(const Outcome& outcome, long stop_at_mib) {
    if (outcome.stopped) {
        fmt::print("  stopped: the process passed {} MiB of resident memory\n", stop_at_mib);
    } else {
        fmt::print("  exit status {}; its error output:{}\n", outcome.status, outcome.message);
    }
    fmt::print("  {:.1f} s, peak resident memory: {:.1f} MiB\n", outcome.seconds, outcome.peak_mib);
}

void endless_board_pages(const std::string& tolv, long stop_at_mib) {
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
    const Outcome outcome = run_tolv(tolv, server, {"board", "list"}, stop_at_mib);
    fmt::print("tolv board list against a server that pages on for ever with fresh small records\n");
    fmt::print("  pages read: {} ({} records)\n", last_skip / 100 + 1, last_skip + 100);
    print(outcome, stop_at_mib);
}

void issues_with_huge_sprint_lists(const std::string& tolv, long stop_at_mib) {
    constexpr long kPages = 4;
    constexpr std::size_t kNameBytes = 1'875'000;  // 100 to a page: 187.5 MB a page, 0.75 GB an issue
    fake_youtrack::ServerOptions server_options;
    server_options.record_requests = false;
    fake_youtrack::FakeYouTrack server(fake_youtrack::Fixture::basic(), server_options);
    std::atomic<long> reads{0};
    server.route("GET", "/api/issues/{id}/sprints", [&](fake_youtrack::Call& call) {
        const long skip = std::stol(call.query("$skip").value_or("0"));
        const long top = std::stol(call.query("$top").value_or("42"));
        if (skip == 0) ++reads;
        fake_youtrack::Reply reply;
        reply.body = "[";
        if (skip < kPages * 100) {
            const std::string name(kNameBytes, 'n');
            for (long i = 0; i < top; ++i)
                reply.body += fmt::format(R"({}{{"id":"{}-{}","name":"{}"}})", i ? "," : "", call.param("id"), skip + i, name);
        }
        reply.body += "]";
        return reply;
    });
    const Outcome outcome = run_tolv(tolv, server, {"list", "--query", "project: DEMO"}, stop_at_mib);
    fmt::print("tolv list over 3 issues whose sprints each take {:.2f} GB of names\n",
               kPages * 100 * static_cast<double>(kNameBytes) / 1e9);
    fmt::print("  issues whose sprints were read: {}\n", reads.load());
    print(outcome, stop_at_mib);
}

}  // namespace

int main(int argc, char** argv) {
    long stop_at_mib = 1536;
    std::string tolv = TOLV_BINARY;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "--stop-at") stop_at_mib = std::atol(argv[i + 1]);
        if (std::string_view(argv[i]) == "--tolv") tolv = argv[i + 1];
    }
    endless_board_pages(tolv, stop_at_mib);
    issues_with_huge_sprint_lists(tolv, stop_at_mib);
    return 0;
}
