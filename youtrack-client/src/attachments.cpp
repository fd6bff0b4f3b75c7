#include "youtrack_client/attachments.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "youtrack_client/paging.hpp"
#include "youtrack_client/text.hpp"

namespace youtrack_client::api {
namespace {

constexpr std::size_t kHtmlSniffBytes = 64;

std::string display(const std::filesystem::path& path) { return utf8_lossy(path.string()); }

std::string read_whole_file(const std::filesystem::path& path) {
    auto fail = [&](int err) {
        return ApiError::invalid(
            fmt::format("read {}: {}", display(path), std::error_code(err, std::system_category()).message()));
    };
#ifdef _WIN32
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(::_wfopen(path.c_str(), L"rb"), std::fclose);
#else
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"), std::fclose);
#endif
    if (!file) throw fail(errno);
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.append(buffer, n);
        if (n < sizeof buffer) {
            if (std::ferror(file.get())) throw fail(errno);
            return bytes;
        }
    }
}

// Passes the body on and keeps its first bytes for the web-page check.
class SniffingSink : public client::DownloadSink {
public:
    explicit SniffingSink(client::DownloadSink& next) : next_(next) {}
    void restart() override {
        head_.clear();
        next_.restart();
    }
    void write(std::string_view bytes) override {
        if (head_.size() < kHtmlSniffBytes) head_.append(bytes.substr(0, kHtmlSniffBytes - head_.size()));
        next_.write(bytes);
    }
    const std::string& head() const { return head_; }

private:
    client::DownloadSink& next_;
    std::string head_;
};

}  // namespace

std::vector<models::Attachment> list_attachments(Client& client, std::string_view issue_id) {
    return fetch_all_pages<models::Attachment>(
        client, fmt::format("/api/issues/{}/attachments?fields={}", path_segment(issue_id), ATTACHMENT_FIELDS));
}

std::vector<models::Attachment> upload_attachment(Client& client, std::string_view issue_id,
                                                  const std::filesystem::path& path) {
    std::string bytes = read_whole_file(path);
    const std::string name = path.filename().string();
    if (name.empty() || !is_valid_utf8(name)) throw ApiError::invalid(fmt::format("invalid filename: {}", display(path)));
    const std::string url_path =
        fmt::format("/api/issues/{}/attachments?fields={}", path_segment(issue_id), ATTACHMENT_FIELDS);
    client::MultipartForm form;
    form.push_back({"file", name, std::move(bytes)});
    return call([&] { return client.post_multipart_json<std::vector<models::Attachment>>(url_path, form); });
}

client::StreamedDownload download_attachment(Client& client, std::string_view url, client::DownloadSink& sink) {
    SniffingSink sniffer(sink);
    client::StreamedDownload file = call([&] { return client.download_to(url, sniffer); });
    if (response_is_html(file.content_type, sniffer.head())) {
        const std::string type = file.content_type ? fmt::format(" (Content-Type: {})", *file.content_type) : "";
        throw ApiError::invalid(fmt::format("attachment download from {} returned an HTML page{} instead of file bytes; "
                                            "the YouTrack web UI was served rather than the file endpoint",
                                            file.url, type));
    }
    return file;
}

void delete_attachment(Client& client, std::string_view issue_id, std::string_view attachment_id) {
    const std::string path =
        fmt::format("/api/issues/{}/attachments/{}", path_segment(issue_id), path_segment(attachment_id));
    call([&] { client.delete_ignore(path); });
}

bool response_is_html(const std::optional<std::string>& content_type, std::string_view body) {
    if (content_type) return ascii_lower(trim_unicode(*content_type)).starts_with("text/html");
    const std::string head = ascii_lower(trim_unicode(utf8_lossy(body.substr(0, kHtmlSniffBytes))));
    return head.starts_with("<!doctype html") || head.starts_with("<html");
}

}  // namespace youtrack_client::api
