// `tolv issue attachment get` of a 200 MB file from the standalone fake server, next to
// `curl -o` of the same URL: wall time and peak memory of both. A 2 MB download shows whether
// tolv's memory grows with the file. Then `tolv issue attachment add` of a 64 MiB and a
// 512 MiB file: the peak memory of both shows that an upload does not grow with the file
// either (the server only counts what it receives).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include <curl/curl.h>

#include "server_process.hpp"

namespace {

const std::string kToken = "perm:bench-token";
// The same token goes to the server on its command line, into the Authorization header of get and
// into tolv's config file, so all three must agree.
constexpr std::uint64_t kLarge = 200ull * 1024 * 1024;
constexpr std::uint64_t kSmall = 2ull * 1024 * 1024;
// Sizes in bytes: 64 MiB is 67108864 and 512 MiB is 536870912, and these numbers also name the
// upload files.
constexpr std::uint64_t kUploads[] = {64ull * 1024 * 1024, 512ull * 1024 * 1024};


// libcurl write callback: appends each chunk to the std::string given as CURLOPT_WRITEDATA and
// returns the full byte count, because returning less makes libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

// The first issue's id and the URL of one of its files, as the service lists them.
std::string get(const std::string& url) {
    CURL* h = curl_easy_init();
    std::string body;
    // The header list must stay alive until curl_easy_perform returns, so it is freed only after
    // the request.
    curl_slist* headers = curl_slist_append(nullptr, ("Authorization: Bearer " + kToken).c_str());
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(h);
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    return body;
}

// Returns the text between `"key":"` (first found at or after `from`) and the next quote, e.g.
// `{"idReadable":"P-2"}` gives "P-2"; throws with up to 200 bytes of the body when the key is
// absent.
std::string field_after(const std::string& body, const std::string& key, std::size_t from = 0) {
    const std::string quoted = "\"" + key + "\":\"";
    const auto at = body.find(quoted, from);
    if (at == std::string::npos) throw std::runtime_error("no " + key + " in " + body.substr(0, 200));
    const auto start = at + quoted.size();
    return body.substr(start, body.find('"', start) - start);
}

// Steps back from the file's name to the `{` that opens its object, then reads the first url after
// that brace, so the url is taken from the same attachment entry.
std::string file_url(const std::string& body, const std::string& name) {
    const auto at = body.find("\"name\":\"" + name + "\"");
    const auto open = body.rfind('{', at);
    return field_after(body, "url", open);
}

}  // namespace

int main() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    ServerProcess server(FAKE_YOUTRACK_BINARY, {"--token", kToken, "--attachment", std::to_string(kLarge), "--attachment",
                                                std::to_string(kSmall), "--count-uploads"});
    // The two issues the server added last hold the files.
    const std::string issues = get(server.base_url() + "/api/issues?fields=idReadable&$top=-1");
    // The last idReadable in the list is taken as the small file's issue and the one before it as
    // the large file's, the same order as the two --attachment arguments.
    const auto last = issues.rfind("\"idReadable\":\"");
    const std::string small_issue = field_after(issues, "idReadable", last);
    // Searching backwards from last - 1 skips the occurrence already found.
    const std::string large_issue = field_after(issues, "idReadable", issues.rfind("\"idReadable\":\"", last - 1));
    const std::string list = get(server.base_url() + "/api/issues/" + large_issue + "/attachments?fields=name,url");
    const std::string large_name = fmt::format("file-{}.bin", kLarge);
    const std::string small_name = fmt::format("file-{}.bin", kSmall);
    // The listed url is a path, so the server's base URL is put in front.
    const std::string large_url = server.base_url() + file_url(list, large_name);

    // The process id keeps concurrent runs from sharing a directory.
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("tolv-attachment-bench-{}", getpid());
    std::filesystem::create_directories(dir);
    const auto config = dir / "config.yml";
    std::ofstream(config) << "url: " << server.base_url() << "\ntoken: " << kToken << "\n";
    auto tolv_get = [&](const std::string& issue, const std::string& name) {
        return std::vector<std::string>{TOLV_BINARY, "--config", config.string(), "issue", "attachment", "get",
                                        issue,       name,       "--output",      (dir / "tolv.bin").string()};
    };
    const std::vector<std::string> curl_get = {"curl", "-s", "-o", (dir / "curl.bin").string(), large_url};

    // A start of 1e9 seconds lets the first round always become the best.
    ProcessRun tolv_best{1e9, 0, 0}, curl_best{1e9, 0, 0}, small_best{1e9, 0, 0};
    long tolv_rss = 0, curl_rss = 0, small_rss = 0;
    (void)run_measured(curl_get);  // warm-up: the server's first answer, the page cache
    // Each round runs curl, the large tolv download and the small one in turn; the best time is
    // kept, but peak memory is the largest seen in any round.
    for (int round = 0; round < 5; ++round) {
        const ProcessRun c = run_measured(curl_get);
        const ProcessRun t = run_measured(tolv_get(large_issue, large_name));
        const ProcessRun s = run_measured(tolv_get(small_issue, small_name));
        if (c.status != 0 || t.status != 0 || s.status != 0) {
            std::fprintf(stderr, "a download failed (curl %d, tolv %d, tolv small %d)\n", c.status, t.status, s.status);
            return 1;
        }
        if (c.seconds < curl_best.seconds) curl_best = c;
        if (t.seconds < tolv_best.seconds) tolv_best = t;
        if (s.seconds < small_best.seconds) small_best = s;
        curl_rss = std::max(curl_rss, c.max_rss_kib);
        tolv_rss = std::max(tolv_rss, t.max_rss_kib);
        small_rss = std::max(small_rss, s.max_rss_kib);
    }
    // Both tolv downloads write tolv.bin and the small one runs last in each round, so after the
    // loop it must hold kSmall bytes.
    if (std::filesystem::file_size(dir / "tolv.bin") != kSmall ||
        std::filesystem::file_size(dir / "curl.bin") != kLarge) {
        std::fprintf(stderr, "unexpected file sizes\n");
        return 1;
    }
    fmt::print("download of {} MiB (best of 5)\n", kLarge / 1048576);
    fmt::print("curl -o:                 {:.3f} s, peak memory {:.1f} MiB\n", curl_best.seconds, curl_rss / 1024.0);
    fmt::print("tolv issue attachment get: {:.3f} s, peak memory {:.1f} MiB\n", tolv_best.seconds, tolv_rss / 1024.0);
    fmt::print("time ratio: {:.2f}x (target <= 1.10x)\n", tolv_best.seconds / curl_best.seconds);
    fmt::print("tolv peak memory for {} MiB: {:.1f} MiB (the file does not make it grow: target about equal)\n",
               kSmall / 1048576, small_rss / 1024.0);

    // Uploads: files of pseudo-random bytes (so that nothing along the way can shrink them).
    auto tolv_add = [&](const std::filesystem::path& file) {
        // Every upload is attached to the small file's issue, which the check after each size
        // reads back.
        return std::vector<std::string>{TOLV_BINARY, "--config", config.string(), "issue", "attachment", "add",
                                        small_issue, file.string()};
    };
    fmt::print("upload (best of 3)\n");
    for (const std::uint64_t size : kUploads) {
        const auto file = dir / fmt::format("upload-{}.bin", size);
        {
            // This inner block closes the stream, and so flushes the file, before tolv reads it.
            std::ofstream out(file, std::ios::binary);
            std::string block(1 << 20, '\0');
            // A fixed seed makes the same bytes on every run; each byte comes from an xorshift
            // step with shifts 13, 7 and 17.
            std::uint64_t x = 88172645463325252ull;
            for (std::uint64_t done = 0; done < size; done += block.size()) {
                for (auto& c : block) {
                    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
                    c = static_cast<char>(x);
                }
                // Writes the whole 1 MiB block, or only what remains when size is not a multiple
                // of it, so the file is exactly size bytes.
                out.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), size - done)));
            }
        }
        ProcessRun best{1e9, 0, 0};
        long rss = 0;
        for (int round = 0; round < 3; ++round) {
            const ProcessRun r = run_measured(tolv_add(file));
            if (r.status != 0) {
                std::fprintf(stderr, "an upload failed (tolv %d)\n", r.status);
                return 1;
            }
            if (r.seconds < best.seconds) best = r;
            rss = std::max(rss, r.max_rss_kib);
        }
        // The service recorded the whole file.
        const std::string list = get(server.base_url() + "/api/issues/" + small_issue + "/attachments?fields=name,size");
        // Looks for name and size next to each other, e.g.
        // `"name":"upload-67108864.bin","size":67108864`, so the server must list size right after
        // name.
        if (list.find(fmt::format("\"name\":\"{}\",\"size\":{}", file.filename().string(), size)) ==
            std::string::npos) {
            std::fprintf(stderr, "the server did not receive %s whole\n", file.filename().string().c_str());
            return 1;
        }
        fmt::print("tolv issue attachment add, {:>3} MiB: {:.3f} s, peak memory {:.1f} MiB\n", size / 1048576,
                   best.seconds, rss / 1024.0);
        // Each file is removed once measured, so at most one upload file is on disk at a time.
        std::filesystem::remove(file);
    }
    fmt::print("(the file does not make it grow: target about equal for both sizes)\n");
    std::filesystem::remove_all(dir);
    return 0;
}
