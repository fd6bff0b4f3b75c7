#pragma once
// The files attached to issues: listing, uploading, downloading and deleting them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "youtrack_client/api.hpp"

namespace youtrack_client::models {

struct Attachment {
    std::string id;
    std::string name;  // the file name as the service stores it: untrusted, never a path as such
    std::string url;   // absolute, or relative to the server
    std::int64_t size = 0;
    std::string mime_type;
    std::int64_t created = 0;  // milliseconds since 1970-01-01 UTC
    Author author;
};

}  // namespace youtrack_client::models

namespace youtrack_client::json {

template <>
struct Record<models::Attachment> {
    static constexpr std::string_view name = "Attachment";
    static constexpr auto fields = std::make_tuple(
        field("id", &models::Attachment::id, kRequired), field("name", &models::Attachment::name),
        field("url", &models::Attachment::url), field("size", &models::Attachment::size),
        field("mimeType", &models::Attachment::mime_type), field("created", &models::Attachment::created),
        field("author", &models::Attachment::author));
};

}  // namespace youtrack_client::json

namespace youtrack_client::api {

inline constexpr std::string_view ATTACHMENT_FIELDS = "id,name,url,size,mimeType,created,author(login,fullName)";

// Every attachment of the issue, in the service's order (read page by page).
std::vector<models::Attachment> list_attachments(Client& client, std::string_view issue_id);

// Uploads the file at `path` as one multipart part named "file" with the path's last
// component as its file name, and returns the service's answer. What goes out is what the
// file holds, to its end, whatever size the system reports. A regular file is read while it
// is sent, never held whole; anything else, and a regular file that reports 0 bytes, is read
// whole first. A streamed file that turns out to hold other than the size it still reports
// (files of some kernel and user-space file systems) has that upload cut off and is sent
// again, read whole. The file is opened and its name checked before anything is sent:
// "read {path}: {system error}" and "invalid filename: {path}" (no last component, or not
// UTF-8), both ApiError::Invalid. A read that fails while the file is sent stops the upload
// with the same "read {path}: ..." error; so does a file that gets shorter meanwhile.
std::vector<models::Attachment> upload_attachment(Client& client, std::string_view issue_id,
                                                  const std::filesystem::path& path);

// Downloads the attachment at `url` (as listed: absolute or relative to the server) into
// `sink`. The token goes along only when the resolved URL is on the base URL's origin. An
// HTML page in place of the file fails with "attachment download from {url} returned an HTML
// page[ (Content-Type: {type})] instead of file bytes; the YouTrack web UI was served rather
// than the file endpoint" (ApiError::Invalid); so does a download whose length is not the
// `listed_size` ("the download is {n} bytes, the listing says {m}"). What the sink received is
// then void.
client::StreamedDownload download_attachment(Client& client, std::string_view url, std::int64_t listed_size,
                                             client::DownloadSink& sink);

void delete_attachment(Client& client, std::string_view issue_id, std::string_view attachment_id);

// Whether an answer is a web page: by its Content-Type when there is one (the body is then not
// looked at), else by the first 64 bytes of the body.
bool response_is_html(const std::optional<std::string>& content_type, std::string_view body);

}  // namespace youtrack_client::api
