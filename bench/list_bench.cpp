// `tolv list` over 10,000 issues (100 pages, 10,100 requests) from the standalone fake server,
// side by side with the floor: a bare libcurl loop making the same request sequence on one
// connection (this program run again with --floor, so that both are whole processes measured
// alike). Reports, each as the median of several paired runs:
//   - the time of `tolv list` against the floor (target at most 1.15x);
//   - the peak resident memory of the whole process for `tolv list`, `tolv list --json` and
//     `tolv search --json` (the same issues, the same pages) against the JSON bytes received
//     (target at most 3x);
//   - the time of `tolv --version` against `curl --version` (target at most 0.9x).
// The machine is shared, so wall times wander; where valgrind is installed the same pairs are
// also counted in instructions (callgrind), which do not. Counted in instructions, `tolv list`
// aims at most 1.8x the floor: the floor's time goes mostly to waiting on the server and the
// kernel, which costs time but few instructions, so this ratio is larger than that of the times.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "server_process.hpp"
#include "youtrack_client/api.hpp"
#include "youtrack_client/text.hpp"

namespace {

// Shaped like a real permanent token, so that the search for pieces of its random part runs.
const std::string kToken = "perm:YmVuY2g=.NDUtMQ==.Xq3vTgPzK8mLdR2sWb9YcHnJ";
const std::string kQuery = "sort by: created";  // matches every issue on the fake server

size_t sink(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

struct FloorResult {
    std::size_t requests;
    std::size_t bytes;
};

FloorResult floor_run(const std::string& base) {
    CURL* h = curl_easy_init();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("Authorization: Bearer " + kToken).c_str());
    headers = curl_slist_append(headers, "Accept: application/json");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, sink);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    std::string body;
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    FloorResult r{0, 0};
    auto get = [&](const std::string& url) {
        body.clear();
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_perform(h);
        ++r.requests;
        r.bytes += body.size();
    };
    const std::string list = fmt::format("{}/api/issues?fields={}&query={}", base, youtrack_client::api::ISSUE_LIST_FIELDS,
                                         youtrack_client::percent_encode(kQuery));
    for (std::size_t skip = 0;; skip += 100) {
        get(fmt::format("{}&$top=100&$skip={}", list, skip));
        std::vector<std::string> ids;
        const std::string key = "\"idReadable\":\"";
        for (auto at = body.find(key); at != std::string::npos; at = body.find(key, at)) {
            at += key.size();
            ids.push_back(body.substr(at, body.find('"', at) - at));
        }
        for (const auto& id : ids) get(fmt::format("{}/api/issues/{}/sprints?fields=id,name&$top=100&$skip=0", base, id));
        if (ids.size() < 100) break;
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    return r;
}

struct RunResult {
    double seconds = 0;
    long max_rss_kib = 0;
    int status = 0;
    std::string out;  // standard output, when kept
    std::string err;  // standard error, when kept
};

std::string read_all(int fd) {
    std::string text;
    char buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

// Runs `args` as a child process; its standard output goes to /dev/null unless `keep_out`,
// its standard error is kept when `keep_err`.
RunResult run(const std::vector<std::string>& args, bool keep_out = false, bool keep_err = false) {
    int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    if (keep_out && pipe(out_pipe) != 0) std::exit(2);
    if (keep_err && pipe(err_pipe) != 0) std::exit(2);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(keep_out ? out_pipe[1] : null, STDOUT_FILENO);
        if (keep_err) dup2(err_pipe[1], STDERR_FILENO);
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    RunResult r;
    if (keep_out) close(out_pipe[1]);
    if (keep_err) close(err_pipe[1]);
    // One pipe is read to its end before the other: only one is ever kept per run here.
    if (keep_out) r.out = read_all(out_pipe[0]);
    if (keep_err) r.err = read_all(err_pipe[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.max_rss_kib = usage.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

RunResult run_checked(const std::vector<std::string>& args, bool keep_out = false, bool keep_err = false) {
    RunResult r = run(args, keep_out, keep_err);
    if (r.status != 0) {
        std::fprintf(stderr, "%s failed with status %d\n", args[0].c_str(), r.status);
        std::exit(1);
    }
    return r;
}

template <class T>
T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((std::filesystem::path(dir) / name).c_str(), X_OK) == 0) return true;
    return false;
}

// Instructions executed by `args` (the whole process), counted by callgrind.
std::optional<double> instructions(std::vector<std::string> args) {
    args.insert(args.begin(), {"valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"});
    const RunResult r = run(args, false, true);
    const auto at = r.err.find("Collected : ");
    if (r.status != 0 || at == std::string::npos) return std::nullopt;
    return std::strtod(r.err.c_str() + at + 12, nullptr);
}

// A figure against its floor; with a target, whether it is met. `search --json` has none of its
// own: it is shown beside `list --json`, which prints less of each issue.
void ratio_line(std::string_view what, double value, double floor, std::string_view unit,
                std::optional<double> target) {
    const double ratio = value / floor;
    fmt::print("  {:<44} {:>10.3f} {} vs {:>10.3f} {}  = {:.2f}x", what, value, unit, floor, unit, ratio);
    if (target) fmt::print(" (target <= {:.2f}x){}", *target, ratio <= *target ? "" : "  NOT MET");
    fmt::print("\n");
}

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (argc == 3 && std::string_view(argv[1]) == "--floor") {
        const FloorResult f = floor_run(argv[2]);
        fmt::print("{} {}\n", f.requests, f.bytes);
        return 0;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();

    ServerProcess server(FAKE_YOUTRACK_BINARY, {"--issues", "10000", "--token", kToken});
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("tolv-bench-{}", getpid());
    std::filesystem::create_directories(dir);
    const auto config = dir / "config.yml";
    std::ofstream(config) << "url: " << server.base_url() << "\ntoken: " << kToken << "\n";

    const std::vector<std::string> floor_args = {self, "--floor", server.base_url()};
    const std::vector<std::string> list_args = {TOLV_BINARY, "--config", config.string(), "list", "--query", kQuery};
    std::vector<std::string> json_args = list_args;
    json_args.push_back("--json");
    const std::vector<std::string> search_args = {TOLV_BINARY, "--config", config.string(), "search", "--json", kQuery};

    // What the floor receives is what tolv receives: the same requests and answers.
    const RunResult first = run_checked(floor_args, true);
    std::size_t requests = 0, bytes = 0;
    std::sscanf(first.out.c_str(), "%zu %zu", &requests, &bytes);
    (void)run_checked(list_args);  // warm-up

    std::vector<double> floor_s, list_s, json_s, search_s;
    std::vector<long> floor_rss, list_rss, json_rss, search_rss;
    for (int round = 0; round < rounds; ++round) {
        const RunResult f = run_checked(floor_args);
        const RunResult l = run_checked(list_args);
        const RunResult j = run_checked(json_args);
        const RunResult q = run_checked(search_args);
        floor_s.push_back(f.seconds);
        list_s.push_back(l.seconds);
        json_s.push_back(j.seconds);
        search_s.push_back(q.seconds);
        floor_rss.push_back(f.max_rss_kib);
        list_rss.push_back(l.max_rss_kib);
        json_rss.push_back(j.max_rss_kib);
        search_rss.push_back(q.max_rss_kib);
    }

    const int startup_runs = 15 * rounds;
    std::vector<double> tolv_version, curl_version;
    const bool have_curl = on_path("curl");
    for (int i = 0; i < startup_runs; ++i) {
        tolv_version.push_back(run_checked({TOLV_BINARY, "--version"}).seconds);
        if (have_curl) curl_version.push_back(run_checked({"curl", "--version"}).seconds);
    }

    const double mib = 1024.0 * 1024.0;
    fmt::print("tolv list over 10,000 issues: {} requests, {:.2f} MiB of JSON received; medians of {} paired runs\n",
               requests, bytes / mib, rounds);
    fmt::print("time\n");
    ratio_line("tolv list vs floor (bare libcurl loop)", median(list_s), median(floor_s), "s", 1.15);
    ratio_line("tolv list --json vs floor", median(json_s), median(floor_s), "s", 1.15);
    ratio_line("tolv search --json vs floor", median(search_s), median(floor_s), "s", std::nullopt);
    if (have_curl)
        ratio_line(fmt::format("tolv --version vs curl --version ({} runs)", startup_runs),
                   median(tolv_version) * 1000, median(curl_version) * 1000, "ms", 0.9);
    else
        fmt::print("  tolv --version: {:.3f} ms (curl not installed: no comparison)\n", median(tolv_version) * 1000);
    fmt::print("peak resident memory of the whole process, against the JSON bytes received\n");
    ratio_line("tolv list", median(list_rss) / 1024.0, bytes / mib, "MiB", 3.0);
    ratio_line("tolv list --json", median(json_rss) / 1024.0, bytes / mib, "MiB", 3.0);
    ratio_line("tolv search --json", median(search_rss) / 1024.0, bytes / mib, "MiB", std::nullopt);
    fmt::print("  (the floor process itself peaks at {:.1f} MiB)\n", median(floor_rss) / 1024.0);

    if (on_path("valgrind")) {
        fmt::print("instructions (callgrind, one run each)\n");
        const auto floor_i = instructions(floor_args);
        const auto list_i = instructions(list_args);
        if (floor_i && list_i) ratio_line("tolv list vs floor", *list_i / 1e6, *floor_i / 1e6, "M", 1.8);
        if (have_curl) {
            const auto tolv_i = instructions({TOLV_BINARY, "--version"});
            const auto curl_i = instructions({"curl", "--version"});
            if (tolv_i && curl_i) ratio_line("tolv --version vs curl --version", *tolv_i / 1e6, *curl_i / 1e6, "M", 0.9);
        }
    } else {
        fmt::print("(valgrind not installed: no instruction counts)\n");
    }
    std::filesystem::remove_all(dir);
    return 0;
}
