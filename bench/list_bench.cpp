// `tolv list` over 10,000 issues (100 pages, 10,100 requests) from the standalone fake server,
// next to the floor: a bare libcurl loop making the same request sequence on one connection.
// Also reports tolv's peak memory against the JSON bytes received, and start-up time.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

const std::string kToken = "perm:bench-token";
const std::string kQuery = "sort by: created";  // matches every issue on the fake server

size_t sink(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

struct FloorResult {
    double seconds;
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
    FloorResult r{0, 0, 0};
    const auto start = std::chrono::steady_clock::now();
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
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    return r;
}

struct RunResult {
    double seconds;
    long max_rss_kib;
    int status;
};

RunResult run_tolv(const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), usage.ru_maxrss,
            WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace

int main() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    ServerProcess server(FAKE_YOUTRACK_BINARY, {"--issues", "10000", "--token", kToken});
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("tolv-bench-{}", getpid());
    std::filesystem::create_directories(dir);
    const auto config = dir / "config.yml";
    std::ofstream(config) << "url: " << server.base_url() << "\ntoken: " << kToken << "\n";

    const std::vector<std::string> list_args = {TOLV_BINARY, "--config", config.string(), "list", "--query", kQuery};
    (void)floor_run(server.base_url());  // warm-up
    FloorResult floor{1e9, 0, 0};
    RunResult best{1e9, 0, 0};
    long max_rss = 0;
    for (int round = 0; round < 3; ++round) {
        FloorResult f = floor_run(server.base_url());
        if (f.seconds < floor.seconds) floor = f;
        RunResult t = run_tolv(list_args);
        if (t.status != 0) {
            std::fprintf(stderr, "tolv list failed with status %d\n", t.status);
            return 1;
        }
        if (t.seconds < best.seconds) best = t;
        max_rss = std::max(max_rss, t.max_rss_kib);
    }
    fmt::print("requests: {}, JSON bytes received: {:.1f} MiB\n", floor.requests, floor.bytes / 1048576.0);
    fmt::print("floor (bare libcurl loop): {:.3f} s\n", floor.seconds);
    fmt::print("tolv list:                 {:.3f} s\n", best.seconds);
    fmt::print("ratio: {:.2f}x (target <= 1.20x)\n", best.seconds / floor.seconds);
    fmt::print("tolv peak memory: {:.1f} MiB = {:.2f}x the JSON bytes (target < 3x)\n", max_rss / 1024.0,
               static_cast<double>(max_rss) * 1024.0 / static_cast<double>(floor.bytes));

    double startup = 0;
    long baseline_kib = 0;
    const int runs = 50;
    for (int i = 0; i < runs; ++i) {
        const RunResult r = run_tolv({TOLV_BINARY, "--version"});
        startup += r.seconds;
        baseline_kib = std::max(baseline_kib, r.max_rss_kib);
    }
    // Most of the start-up footprint is the shared libraries (libcurl and its dependencies).
    fmt::print("tolv --version peak memory: {:.1f} MiB; list above that: {:.1f} MiB = {:.2f}x the JSON bytes\n",
               baseline_kib / 1024.0, (max_rss - baseline_kib) / 1024.0,
               static_cast<double>(max_rss - baseline_kib) * 1024.0 / static_cast<double>(floor.bytes));
    fmt::print("tolv --version: {:.2f} ms per run (mean of {})\n", startup * 1000 / runs, runs);
    std::filesystem::remove_all(dir);
    return 0;
}
