#include "youtrack_client/attachments.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <sys/types.h>

#include <fmt/format.h>

#include "youtrack_client/error.hpp"
#include "youtrack_client/paging.hpp"
#include "youtrack_client/text.hpp"

namespace youtrack_client::api {
namespace {

std::string display(const std::filesystem::path& path) { return utf8_lossy(path.string()); }

ApiError read_error(const std::filesystem::path& path, int err) {
    return ApiError::invalid(fmt::format("read {}: {}", display(path), os_error(err).message()));
}

using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

File open_for_reading(const std::filesystem::path& path) {
#ifdef _WIN32
    return File(::_wfopen(path.c_str(), L"rb"), std::fclose);
#else
    return File(std::fopen(path.c_str(), "rb"), std::fclose);
#endif
}

std::string read_whole_file(std::FILE* file, const std::filesystem::path& path) {
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
        bytes.append(buffer, n);
        if (n < sizeof buffer) {
            if (std::ferror(file)) throw read_error(path, errno);
            return bytes;
        }
    }
}

// What the system reports of an open file: whether it is a regular file, and its size.
struct FileInfo {
    bool regular = false;
    std::uint64_t size = 0;
};

std::optional<FileInfo> file_info(std::FILE* file) {
#ifdef _WIN32
    struct _stat64 info {};  // the plain one holds a 32-bit size
    if (::_fstat64(::_fileno(file), &info) != 0) return std::nullopt;
#else
    struct stat info {};
    if (::fstat(::fileno(file), &info) != 0) return std::nullopt;
#endif
    return FileInfo{S_ISREG(info.st_mode), static_cast<std::uint64_t>(info.st_size)};
}

// Raised while a file is streamed when it turns out to hold other than the size its system
// reported, though that size still stands: a file of a kernel or a user-space file system that
// reports a nominal size. The upload is then aborted and the file sent again, read whole.
struct SizeNotAsReported : std::exception {
    const char* what() const noexcept override { return "the file holds other than its reported size"; }
};

// A regular file read as the upload goes out, so that memory does not grow with the file.
// The length is taken when the upload starts; a file that gets shorter meanwhile fails it.
// The last piece goes out only once the file is seen to end there.
class FileSource : public client::UploadSource {
public:
    FileSource(std::FILE* file, std::filesystem::path path, std::uint64_t size)
        : file_(file), path_(std::move(path)), size_(size) {}

    std::uint64_t size() const override { return size_; }

    void seek(std::uint64_t offset) override {
#ifdef _WIN32
        if (::_fseeki64(file_, static_cast<__int64>(offset), SEEK_SET) != 0) throw read_error(path_, errno);
#else
        if (::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) throw read_error(path_, errno);
#endif
        offset_ = offset;
    }

    std::size_t read(char* buffer, std::size_t max) override {
        const std::size_t n = std::fread(buffer, 1, max, file_);
        if (n == 0) {
            if (std::ferror(file_)) throw read_error(path_, errno);
            const auto now = file_info(file_);
            if (now && now->size == size_) throw SizeNotAsReported();
            throw ApiError::invalid(fmt::format("read {}: the file got shorter while it was being sent ({} of {} bytes)",
                                                display(path_), offset_, size_));
        }
        offset_ += n;
        if (offset_ == size_) {
            if (std::fgetc(file_) != EOF) throw SizeNotAsReported();
            if (std::ferror(file_)) throw read_error(path_, errno);
        }
        return n;
    }

private:
    std::FILE* file_;
    std::filesystem::path path_;
    std::uint64_t size_;
    std::uint64_t offset_ = 0;
};

// Passes the body on and keeps its first bytes for the web-page check.
class SniffingSink : public client::DownloadSink {
public:
    explicit SniffingSink(client::DownloadSink& next) : next_(next) {}
    void restart() override {
        head_.clear();
        next_.restart();
    }
    void write(std::string_view bytes) override {
        if (head_.size() < HTML_SNIFF_BYTES) head_.append(bytes.substr(0, HTML_SNIFF_BYTES - head_.size()));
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
    File file = open_for_reading(path);
    if (!file) throw read_error(path, errno);
    const auto info = file_info(file.get());
    if (!info) throw read_error(path, errno);
    // A regular file with a size is streamed. Anything else has no length to announce up front
    // (a pipe, a device, and the files of kernel file systems that report 0 bytes whatever they
    // hold), so it is read whole first, failing before anything is sent.
    const bool streamed = info->regular && info->size > 0;
    std::string bytes;
    if (!streamed) bytes = read_whole_file(file.get(), path);
    const std::string name = path.filename().string();
    if (name.empty() || !is_valid_utf8(name)) throw ApiError::invalid(fmt::format("invalid filename: {}", display(path)));
    const std::string url_path =
        fmt::format("/api/issues/{}/attachments?fields={}", path_segment(issue_id), ATTACHMENT_FIELDS);
    const auto post = [&](std::string content, client::UploadSource* source) {
        client::MultipartForm form;
        form.push_back({"file", name, std::move(content), source});
        return call([&] { return client.post_multipart_json<std::vector<models::Attachment>>(url_path, form); });
    };
    if (streamed) {
        FileSource source(file.get(), path, info->size);
        try {
            return post({}, &source);
        } catch (const SizeNotAsReported&) {
            // Nothing was stored: the request was cut off before its body was complete. The
            // file is sent again as what it holds.
        }
        source.seek(0);
        bytes = read_whole_file(file.get(), path);
    }
    return post(std::move(bytes), nullptr);
}

client::StreamedDownload download_attachment(Client& client, std::string_view url, std::int64_t listed_size,
                                             client::DownloadSink& sink) {
    SniffingSink sniffer(sink);
    client::StreamedDownload file = call([&] { return client.download_to(url, sniffer); });
    if (response_is_html(file.content_type, sniffer.head())) {
        const std::string type = file.content_type ? fmt::format(" (Content-Type: {})", *file.content_type) : "";
        throw ApiError::invalid(fmt::format("attachment download from {} returned an HTML page{} instead of file bytes; "
                                            "the YouTrack web UI was served rather than the file endpoint",
                                            file.url, type));
    }
    // A cut transfer, or an error object in place of the file, must not replace a good file.
    if (listed_size < 0 || file.size != static_cast<std::uint64_t>(listed_size))
        throw ApiError::invalid(fmt::format("the download is {} bytes, the listing says {}", file.size, listed_size));
    return file;
}

void delete_attachment(Client& client, std::string_view issue_id, std::string_view attachment_id) {
    const std::string path =
        fmt::format("/api/issues/{}/attachments/{}", path_segment(issue_id), path_segment(attachment_id));
    call([&] { client.delete_ignore(path); });
}

bool response_is_html(const std::optional<std::string>& content_type, std::string_view body) {
    if (content_type) return ascii_lower(trim_unicode(*content_type)).starts_with("text/html");
    return starts_like_html(body);
}

}  // namespace youtrack_client::api
