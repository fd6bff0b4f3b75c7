// Attachments through the real client against the fake server: listing, upload, streamed
// download (web-page refusal, retries, stall limit) and delete.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "fake_youtrack/raw_server.hpp"
#include "fake_youtrack/server.hpp"
#include "fake_youtrack/socket.hpp"
#include "support.hpp"
#include "youtrack_client/attachments.hpp"
#include "youtrack_client/error.hpp"
#include "youtrack_client/paths.hpp"

using fake_youtrack::Fault;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using youtrack_client::api::ApiError;
using namespace std::chrono_literals;
namespace api = youtrack_client::api;
namespace fs = std::filesystem;

namespace {

using client_test::MemorySink;

std::string binary_bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return s;
}

template <class F>
std::string api_error_text(F&& f) {
    try {
        f();
    } catch (const ApiError& e) {
        return e.message();
    }
    return "<no ApiError>";
}

struct TempDir {
    TempDir() : path(fs::temp_directory_path() / fmt::format("att-test-{}-{}", ::getpid(), counter++)) {
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
    static inline int counter = 0;
};

TEST(ResponseIsHtml, ByContentTypeOrFirstBytes) {
    struct Case {
        std::optional<std::string> content_type;
        std::string body;
        bool html;
    };
    const std::vector<Case> cases = {
        {"TEXT/HTML; charset=UTF-8", "%PDF-1.7", true},
        {"  \ttext/html", "", true},
        {"text/htmlx", "", true},  // a prefix test, as written
        {"application/octet-stream", "<!doctype html><html>", false},
        {"", "<html>", false},
        {"   ", "<html>", false},
        {"text/plain", "<html>", false},
        {std::nullopt, "\n\n  <!DOCTYPE HTML>\n<html>", true},
        {std::nullopt, "<HTML lang=en>", true},
        {std::nullopt, "\xC2\xA0<html>", true},  // Unicode white space is skipped too
        {std::nullopt, "", false},
        {std::nullopt, "<htm", false},
        {std::nullopt, "%PDF-1.7\n<html>", false},
        {std::nullopt, std::string(64, ' ') + "<html>", false},  // only 64 bytes are looked at
        {std::nullopt, "\xEF\xBB\xBF<html>", false},  // a byte-order mark is not white space
    };
    for (const auto& c : cases)
        EXPECT_EQ(api::response_is_html(c.content_type, c.body), c.html)
            << c.content_type.value_or("<none>") << " / " << c.body;
}

TEST(Attachments, ListReadsEveryPageAndRefusesBadRecords) {
    Fixture f = Fixture::basic();
    auto issue = f.issue("DEMO", "Many files");
    for (int i = 0; i < 105; ++i) issue.attachment(fmt::format("shot-{:03}.png", i), "png", "image/png");
    FakeYouTrack server(f);
    auto client = client_test::client_for(server);
    auto all = api::list_attachments(client, issue.id());
    ASSERT_EQ(all.size(), 105u);
    EXPECT_EQ(all[0].name, "shot-000.png");
    EXPECT_EQ(all[104].name, "shot-104.png");
    EXPECT_EQ(all[0].mime_type, "image/png");
    EXPECT_EQ(all[0].size, 3);
    EXPECT_TRUE(all[0].url.starts_with("/api/files/"));
    const auto pages = server.requests_for("/api/issues/");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].target, fmt::format("/api/issues/{}/attachments?fields=id,name,url,size,mimeType,created,"
                                           "author(login,fullName)&$top=100&$skip=0",
                                           issue.id()));

    const std::string path = "/api/issues/DEMO-1/attachments";
    server.fault("GET", path, Fault::raw(200, {{"Content-Type", "application/json"}}, R"([{"id":"8-1","name":null}])"));
    EXPECT_THROW((void)api::list_attachments(client, "DEMO-1"), ApiError);
    server.fault("GET", path, Fault::raw(200, {{"Content-Type", "application/json"}}, R"([{"name":"a.txt"}])"));
    EXPECT_NE(api_error_text([&] { (void)api::list_attachments(client, "DEMO-1"); }).find("missing field `id`"),
              std::string::npos);
    server.fault("GET", path, Fault::raw(200, {{"Content-Type", "application/json"}}, R"([{"id":"8-1","id":"8-2"}])"));
    EXPECT_NE(api_error_text([&] { (void)api::list_attachments(client, "DEMO-1"); }).find("duplicate field `id`"),
              std::string::npos);
    server.fault("GET", path, Fault::raw(200, {{"Content-Type", "application/json"}}, R"([{"id":"8-1"}])"));
    auto bare = api::list_attachments(client, "DEMO-1");
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(bare[0].mime_type, "");
    EXPECT_EQ(bare[0].created, 0);
}

TEST(Attachments, UploadSendsTheFileBytesAsOnePart) {
    FakeYouTrack server;
    auto client = client_test::client_for(server);
    TempDir dir;
    const std::string bytes = binary_bytes(300'000) + std::string("\r\n--\r\n\0", 7);
#ifdef _WIN32
    // A Windows file name cannot hold a double quote: the quoting is seen on Linux only.
    const fs::path file = dir.path / "crash dump.bin";
    const std::string sent_name = "crash dump.bin";
#else
    const fs::path file = dir.path / "crash \"dump\".bin";
    const std::string sent_name = "crash %22dump%22.bin";
#endif
    std::ofstream(file, std::ios::binary) << bytes;

    auto answer = api::upload_attachment(client, "DEMO-1", file);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].name, sent_name);
    EXPECT_EQ(answer[0].size, static_cast<std::int64_t>(bytes.size()));
    const auto req = server.requests().back();
    EXPECT_EQ(req.target, "/api/issues/DEMO-1/attachments?fields=id,name,url,size,mimeType,created,author(login,"
                          "fullName)");
    ASSERT_EQ(req.parts.size(), 1u);
    EXPECT_EQ(req.parts[0].name, "file");
    EXPECT_EQ(req.parts[0].content_type, "");
    EXPECT_TRUE(req.parts[0].content == bytes);
    EXPECT_EQ(req.header("Authorization"), "Bearer " + server.token());

    // Nothing is sent when the file cannot be read. The system's error is told by its C
    // library number on every platform (Windows has numbers of its own that mean other things).
    server.clear_requests();
#ifdef _WIN32
    const int directory_error = EACCES;  // Windows opens no directory as a file
#else
    const int directory_error = EISDIR;
#endif
    EXPECT_EQ(api_error_text([&] { (void)api::upload_attachment(client, "DEMO-1", dir.path / "missing.bin"); }),
              "read " + (dir.path / "missing.bin").string() + ": " + youtrack_client::os_error(ENOENT).message());
    EXPECT_EQ(api_error_text([&] { (void)api::upload_attachment(client, "DEMO-1", dir.path); }),
              "read " + dir.path.string() + ": " + youtrack_client::os_error(directory_error).message());
#ifndef _WIN32
    // A name that is not UTF-8 (Windows names are UTF-16 text, so there is none there).
    const fs::path odd = dir.path / "caf\xE9.txt";
    std::ofstream(odd) << "x";
    EXPECT_EQ(api_error_text([&] { (void)api::upload_attachment(client, "DEMO-1", odd); }),
              "invalid filename: " + dir.path.string() + "/caf\xEF\xBF\xBD.txt");
#endif
    EXPECT_TRUE(server.requests().empty());

    // The whole answer comes back, in the service's order.
    server.fault("POST", "/api/issues/DEMO-1/attachments",
                 Fault::raw(200, {{"Content-Type", "application/json"}}, R"([{"id":"8-2","name":"b"},{"id":"8-1","name":"a"}])"));
    auto two = api::upload_attachment(client, "DEMO-1", file);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].id, "8-2");
    EXPECT_EQ(two[1].id, "8-1");
}

// A name beyond ASCII goes out as UTF-8, whatever code page the system uses for narrow text.
TEST(Attachments, UploadNamesTheFileInUtf8) {
    FakeYouTrack server;
    auto client = client_test::client_for(server);
    TempDir dir;
    const std::string name = "r\xC3\xA9sum\xC3\xA9 \xD0\xB6\xE2\x82\xAC.txt";  // résumé ж€.txt
    const fs::path file = dir.path / youtrack_client::path_from_utf8(name);
    std::ofstream(file, std::ios::binary) << "x";

    auto answer = api::upload_attachment(client, "DEMO-1", file);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].name, name);
    ASSERT_EQ(server.requests().back().parts.size(), 1u);
    EXPECT_EQ(server.requests().back().parts[0].filename, name);
}

// The body goes out again whole when a redirect makes the client send it anew: the file is
// read once more from its start.
TEST(Attachments, UploadIsSentAgainWholeAfterARedirect) {
    FakeYouTrack server;
    auto client = client_test::client_for(server);
    TempDir dir;
    const std::string bytes = binary_bytes(1024 * 1024 + 3);
    const fs::path file = dir.path / "trace.bin";
    std::ofstream(file, std::ios::binary) << bytes;
    const std::string moved = fmt::format("/api/issues/DEMO-2/attachments?fields={}", api::ATTACHMENT_FIELDS);
    server.fault("POST", "/api/issues/DEMO-1/attachments", Fault::redirect(moved, 307));

    auto answer = api::upload_attachment(client, "DEMO-1", file);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].size, static_cast<std::int64_t>(bytes.size()));
    const auto uploads = server.requests_for("/api/issues/DEMO-2/attachments");
    ASSERT_EQ(uploads.size(), 1u);
    ASSERT_EQ(uploads[0].parts.size(), 1u);
    EXPECT_EQ(uploads[0].parts[0].filename, "trace.bin");
    EXPECT_TRUE(uploads[0].parts[0].content == bytes);
}

// What goes out is what a file holds, whatever size its system reports: the files of the
// kernel's file systems report 0 bytes (procfs) or a nominal page (sysfs) whatever they hold.
TEST(Attachments, UploadSendsWhatAFileHoldsWhateverSizeItReports) {
#ifdef _WIN32
    GTEST_SKIP() << "procfs and sysfs are Linux's; Windows has no files that report another size than they hold";
#else
    const auto read_whole = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    FakeYouTrack server;
    auto client = client_test::client_for(server);
    // Files that report 0 bytes; the first holds NUL bytes (this test's arguments).
    std::vector<fs::path> files = {"/proc/self/cmdline", "/proc/version"};
    // One that reports more than it holds, where the system offers one.
    for (const char* candidate : {"/sys/devices/system/cpu/online", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
        std::error_code ec;
        const auto reported = fs::file_size(candidate, ec);
        if (!ec && reported > 0 && reported != read_whole(candidate).size()) {
            files.emplace_back(candidate);
            break;
        }
    }
    for (const auto& file : files) {
        const std::string held = read_whole(file);
        ASSERT_FALSE(held.empty()) << file;
        auto answer = api::upload_attachment(client, "DEMO-1", file);
        ASSERT_EQ(answer.size(), 1u) << file;
        EXPECT_EQ(answer[0].size, static_cast<std::int64_t>(held.size())) << file;
        EXPECT_EQ(answer[0].name, file.filename().string());
        // What the service stored, looked up by the id it answered with: the upload that was
        // cut off may be recorded after the one sent again, as each connection has its thread.
        const std::string stored = server.with_store([&](auto& store) { return store.files.at(answer[0].id); });
        EXPECT_TRUE(stored == held) << file << ": " << stored.size() << " bytes stored, " << held.size() << " held";
    }
#endif
}

// The file is read while it is sent, not before. One that gets shorter meanwhile stops the
// upload with an error naming it, rather than sending less than was announced; one that has
// grown by the time its announced end is sent goes out again, whole as it is then.
TEST(Attachments, UploadOfAFileThatChangesWhileSentSendsNoLessThanItHolds) {
    constexpr std::uintmax_t size = 64ull * 1024 * 1024;  // far more than the sockets buffer
    const std::string grown_by = "the end\n";
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        bool fails;
    };
    const std::vector<Case> cases = {
        {"shrinks", [](const fs::path& file) { fs::resize_file(file, 1000); }, true},
        {"grows", [&](const fs::path& file) { std::ofstream(file, std::ios::binary | std::ios::app) << grown_by; }, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path file = dir.path / "capture.pcap";
        std::ofstream(file, std::ios::binary).close();
        fs::resize_file(file, size);

        // A loopback peer that reads the first request's head, changes the file, then takes
        // the rest. A request whose body arrives whole is answered as stored. A connection
        // that sends nothing ends the peer.
        struct Upload {
            std::uint64_t size = 0;
            std::string tail;  // the body's last bytes
        };
        std::vector<Upload> stored;
        const auto listener = fake_youtrack::Socket::listen_loopback(1);
        std::thread peer([&] {
            for (int n = 0;; ++n) {
                const fake_youtrack::Socket conn = listener.accept();
                if (!conn) return;
                std::string head;
                char buf[65536];
                std::ptrdiff_t got = 0;
                while (head.find("\r\n\r\n") == std::string::npos && (got = conn.receive(buf, sizeof buf)) > 0)
                    head.append(buf, static_cast<std::size_t>(got));
                const std::size_t head_end = head.find("\r\n\r\n");
                const std::size_t length_at = head.find("Content-Length: ");
                if (head_end == std::string::npos || length_at == std::string::npos) return;
                const std::uint64_t length = std::stoull(head.substr(length_at + 16));
                if (n == 0) c.change(file);
                else if (head.find("Expect: 100-continue") != std::string::npos)
                    conn.send_all("HTTP/1.1 100 Continue\r\n\r\n");
                Upload upload{0, head.substr(head_end + 4)};
                upload.size = upload.tail.size();
                while (upload.size < length && (got = conn.receive(buf, sizeof buf)) > 0) {
                    upload.size += static_cast<std::uint64_t>(got);
                    upload.tail.append(buf, static_cast<std::size_t>(got));
                    if (upload.tail.size() > 4096) upload.tail.erase(0, upload.tail.size() - 4096);
                }
                if (upload.size < length) continue;  // the client gave this request up
                stored.push_back(std::move(upload));
                conn.send_all(fake_youtrack::raw_response({"Content-Type: application/json"},
                                                          R"([{"id":"8-1","name":"capture.pcap"}])"));
            }
        });

        std::string error;
        {
            youtrack_client::client::Client client(fmt::format("http://127.0.0.1:{}", listener.local_port()), "perm:t");
            error = api_error_text([&] { (void)api::upload_attachment(client, "DEMO-1", file); });
        }
        fake_youtrack::Socket::connect_loopback(listener.local_port()).close();
        peer.join();
        if (c.fails) {
            const std::string expected = "read " + file.string() + ": the file got shorter while it was being sent (";
            EXPECT_TRUE(error.starts_with(expected)) << c.what << ": " << error;
            EXPECT_TRUE(error.ends_with(fmt::format(" of {} bytes)", size))) << c.what << ": " << error;
            EXPECT_TRUE(stored.empty()) << c.what;
        } else {
            EXPECT_EQ(error, "<no ApiError>") << c.what;
            ASSERT_EQ(stored.size(), 1u) << c.what;
            // The part's content ends with what was added, then comes the closing boundary.
            EXPECT_NE(stored[0].tail.find(grown_by + "\r\n--"), std::string::npos) << c.what;
            EXPECT_GT(stored[0].size, size + grown_by.size()) << c.what;
        }
    }
}

TEST(Attachments, DownloadStreamsAndRefusesWebPages) {
    Fixture f = Fixture::basic();
    const std::string bytes = binary_bytes(3 * 1024 * 1024 + 17);
    f.issue("DEMO", "Has a file").attachment("trace.bin", bytes, "application/octet-stream");
    FakeYouTrack server(f);
    auto client = client_test::client_for(server);
    auto list = api::list_attachments(client, "DEMO-4");
    ASSERT_EQ(list.size(), 1u);

    MemorySink sink;
    auto got = api::download_attachment(client, list[0].url, list[0].size, sink);
    EXPECT_EQ(got.size, bytes.size());
    EXPECT_TRUE(sink.bytes == bytes);
    EXPECT_EQ(got.url, server.base_url() + list[0].url);
    EXPECT_EQ(got.content_type, "application/octet-stream");

    // A failed attempt's bytes do not stay: the sink starts over.
    const std::string file_path = list[0].url.substr(0, list[0].url.find('?'));
    server.fault("GET", file_path, Fault::status_code(503));
    MemorySink retried;
    (void)api::download_attachment(client, list[0].url, list[0].size, retried);
    EXPECT_EQ(retried.restarts, 2);
    EXPECT_TRUE(retried.bytes == bytes);

    struct Page {
        Fault fault;
        std::string message_tail;
    };
    const std::string tail = " instead of file bytes; the YouTrack web UI was served rather than the file endpoint";
    std::vector<Page> pages;
    pages.push_back({Fault::raw(200, {{"Content-Type", "TEXT/HTML; Charset=UTF-8"}}, "<p>login</p>"),
                     " (Content-Type: TEXT/HTML; Charset=UTF-8)" + tail});
    pages.push_back({Fault::raw(200, {{"Content-Type", "text/html"}}, "%PDF"), " (Content-Type: text/html)" + tail});
    for (auto& page : pages) {
        server.fault("GET", file_path, page.fault);
        MemorySink html;
        EXPECT_EQ(api_error_text([&] { (void)api::download_attachment(client, list[0].url, list[0].size, html); }),
                  "attachment download from " + server.base_url() + list[0].url + " returned an HTML page" +
                      page.message_tail);
    }
    // Without any Content-Type the first bytes decide (the fake's HTTP library always sends
    // one, so these come from a server that writes its answer byte for byte).
    fake_youtrack::RawServer page(fake_youtrack::raw_response({}, "\n\n<!DOCTYPE HTML><html></html>"));
    MemorySink html;
    EXPECT_EQ(api_error_text([&] { (void)api::download_attachment(client, page.base_url() + "/f?sign=x", 0, html); }),
              "attachment download from " + page.base_url() + "/f?sign=x returned an HTML page" + tail);
    fake_youtrack::RawServer pdf_server(fake_youtrack::raw_response({}, "%PDF-1.7 <html>"));
    MemorySink pdf;
    auto pdf_file = api::download_attachment(client, pdf_server.base_url() + "/f", 15, pdf);
    EXPECT_FALSE(pdf_file.content_type);
    EXPECT_EQ(pdf.bytes, "%PDF-1.7 <html>");
    // A present but empty Content-Type accepts the body unseen.
    server.fault("GET", file_path, Fault::raw(200, {{"Content-Type", ""}}, "<html>"));
    MemorySink empty_type;
    (void)api::download_attachment(client, list[0].url, 6, empty_type);
    EXPECT_EQ(empty_type.bytes, "<html>");

    // A body of another length than the listing gives (a cut transfer, an error object in place
    // of the file) is not the file.
    for (const std::string& body : {bytes.substr(0, 3), std::string(R"({"error":"Forbidden"})")}) {
        server.fault("GET", file_path, Fault::raw(200, {{"Content-Type", "application/json"}}, body));
        MemorySink other;
        EXPECT_EQ(api_error_text([&] { (void)api::download_attachment(client, list[0].url, list[0].size, other); }),
                  fmt::format("the download is {} bytes, the listing says {}", body.size(), bytes.size()));
    }
}

TEST(Attachments, TransfersFailOnAStallNotOnTheirLength) {
    FakeYouTrack server;
    youtrack_client::client::ClientOptions options;
    options.sleeper = [](std::chrono::milliseconds) {};
    options.timeout = 200ms;
    options.stall_limit = 1s;
    youtrack_client::client::Client client(server.base_url(), server.token(), options);

    // 12 pieces 100 ms apart: far past the request timeout, but never a second without progress.
    const std::string bytes = binary_bytes(12 * 1000);
    server.fault("GET", "/api/files/slow", Fault::paced(bytes, 1000, 100ms));
    MemorySink slow;
    (void)api::download_attachment(client, "/api/files/slow", 12 * 1000, slow);
    EXPECT_TRUE(slow.bytes == bytes);

    server.fault("GET", "/api/files/stuck", Fault::stalled(binary_bytes(1000), 5000));
    MemorySink stuck;
    try {
        (void)api::download_attachment(client, "/api/files/stuck", 5000, stuck);
        ADD_FAILURE() << "a stalled download succeeded";
    } catch (const ApiError& e) {
        ASSERT_TRUE(e.client_error());
        EXPECT_EQ(e.client_error()->kind(), youtrack_client::client::ClientError::Kind::Transport);
        EXPECT_NE(e.message().find("transfer stalled: no data moved for 1 s"), std::string::npos) << e.message();
    }
}

TEST(Attachments, DeleteRefusesIdsThatChangeThePath) {
    FakeYouTrack server;
    auto client = client_test::client_for(server);
    for (const char* id : {"", ".", ".."}) EXPECT_THROW(api::delete_attachment(client, "DEMO-1", id), ApiError);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_THROW(api::delete_attachment(client, "DEMO-1", "8-404"), ApiError);
    EXPECT_EQ(server.requests().back().method, "DELETE");
    EXPECT_EQ(server.requests().back().target, "/api/issues/DEMO-1/attachments/8-404");
}

}  // namespace
