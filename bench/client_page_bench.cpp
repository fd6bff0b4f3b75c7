// Reads a 100-issue page many times through Client::get_json into std::vector<Issue>, next to
// the floor: the same requests made by a bare libcurl loop on one reused handle, not decoded.
// Then what a change costs, each on a connection of its own, next to a small read.
#include <chrono>
#include <cstdio>
#include <string>

#include <curl/curl.h>
#include <fmt/format.h>

#include "server_process.hpp"
#include "youtrack_client/api.hpp"
#include "youtrack_client/client.hpp"
#include "youtrack_client/text.hpp"

namespace {

size_t sink(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
    const std::string token = "perm:bench-token";
    ServerProcess server(FAKE_YOUTRACK_BINARY, {"--issues", "100", "--token", token});
    const std::string path = fmt::format("/api/issues?fields={}&query={}&$top=100&$skip=0",  // matches every issue
                                         youtrack_client::api::ISSUE_LIST_FIELDS,
                                         youtrack_client::percent_encode("sort by: created"));
    const std::string url = server.base_url() + path;
    curl_global_init(CURL_GLOBAL_DEFAULT);

    // Warm-up and a sanity check.
    youtrack_client::client::Client client(server.base_url(), token);
    const auto page = client.get_json<std::vector<youtrack_client::models::Issue>>(path);
    std::size_t page_bytes = 0;

    auto floor_run = [&] {
        CURL* h = curl_easy_init();
        std::string body;
        curl_slist* headers = nullptr;
        headers = curl_slist_append(headers, ("Authorization: Bearer " + token).c_str());
        headers = curl_slist_append(headers, "Accept: application/json");
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, sink);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i) {
            body.clear();
            curl_easy_perform(h);
        }
        const double t = seconds_since(start);
        page_bytes = body.size();
        curl_slist_free_all(headers);
        curl_easy_cleanup(h);
        return t;
    };
    auto client_run = [&] {
        std::size_t total = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i)
            total += client.get_json<std::vector<youtrack_client::models::Issue>>(path).size();
        const double t = seconds_since(start);
        if (total != static_cast<std::size_t>(rounds) * page.size()) std::fprintf(stderr, "unexpected page sizes\n");
        return t;
    };

    auto raw_run = [&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i) (void)client.get_with_retry(url, "application/json");
        return seconds_since(start);
    };

    // Alternate the two runs and keep the best of three, so that neither pays for a cold cache.
    double floor_best = 1e9, client_best = 1e9, raw_best = 1e9;
    for (int r = 0; r < 3; ++r) {
        floor_best = std::min(floor_best, floor_run());
        client_best = std::min(client_best, client_run());
        raw_best = std::min(raw_best, raw_run());
    }
    fmt::print("page: {} issues, {} bytes; {} requests each\n", page.size(), page_bytes, rounds);
    fmt::print("floor  (bare libcurl, no decoding): {:.3f} s ({:.1f} us/request)\n", floor_best,
               floor_best * 1e6 / rounds);
    fmt::print("client (get_json into vector<Issue>): {:.3f} s ({:.1f} us/request)\n", client_best,
               client_best * 1e6 / rounds);
    fmt::print("client without decoding (get_with_retry): {:.3f} s\n", raw_best);
    fmt::print("ratio: {:.2f}x (target <= 1.30x)\n", client_best / floor_best);

    // A change goes out on a connection of its own, so that it is never sent twice; next to it,
    // a small read on the connection the reads keep alive.
    const youtrack_client::json::Value command{
        {"query", "tag bench"},
        {"issues", youtrack_client::json::Value::array({{{"idReadable", page.front().id_readable}}})}};
    const int changes = rounds / 4;
    auto change_run = [&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < changes; ++i) client.post_ignore("/api/commands", command);
        return seconds_since(start);
    };
    auto small_read_run = [&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < changes; ++i) (void)client.get_json<youtrack_client::json::Value>("/api/users/me?fields=login");
        return seconds_since(start);
    };
    const long connections_before = client.connections_opened();
    double change_best = 1e9, small_read_best = 1e9;
    for (int r = 0; r < 3; ++r) {
        change_best = std::min(change_best, change_run());
        small_read_best = std::min(small_read_best, small_read_run());
    }
    fmt::print("change (POST /api/commands, own connection): {:.1f} us/request; small read: {:.1f} us/request; "
               "{} connections for {} changes and {} reads\n",
               change_best * 1e6 / changes, small_read_best * 1e6 / changes,
               client.connections_opened() - connections_before, 3 * changes, 3 * changes);
    return 0;
}
