#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "commands/issue/attachment/attachment.hpp"
#include "commands/server_file_name.hpp"
#include "youtrack_client/attachments.hpp"
#include "youtrack_client/paths.hpp"
#include "youtrack_client/text.hpp"
#include "youtrack_config/files.hpp"

namespace tolv::commands::issue::attachment {

namespace api = youtrack_client::api;
namespace fs = std::filesystem;

namespace {

// Where the downloaded bytes go. A regular file (or a new one) is replaced only once the whole
// download has arrived; a device or pipe the user named (--output /dev/stdout) is written as
// the bytes come. A name that came from the service never leads through a symbolic link: a
// link there is replaced like a file, and what it points to stays untouched. The temporary
// file of an interrupted download is removed (the program watches every one at start-up).
class TargetSink : public youtrack_client::client::DownloadSink {
public:
    TargetSink(const fs::path& path, bool named_by_server) {
        std::error_code ec;
        const fs::file_type type = fs::status(path, ec).type();
        if (!named_by_server && !ec && type != fs::file_type::regular && type != fs::file_type::directory) {
            device_ = std::make_unique<youtrack_config::InPlaceWriter>(path);
        } else {
            file_ = std::make_unique<youtrack_config::StreamingFileWriter>(path, !named_by_server);
        }
    }
    void restart() override {
        if (file_) file_->restart();
        else if (device_->written() > 0) throw youtrack_client::Error("cannot take back bytes already written to a device");
    }
    void write(std::string_view bytes) override {
        try {
            if (file_) {
                file_->write(bytes);
            } else {
                device_->write(bytes);
            }
        } catch (...) {
            failed_ = true;
            throw;
        }
    }
    void commit() {
        if (file_) file_->commit();
    }
    // Whether a write failed (as opposed to the download).
    bool failed() const { return failed_; }

private:
    std::unique_ptr<youtrack_config::StreamingFileWriter> file_;
    std::unique_ptr<youtrack_config::InPlaceWriter> device_;
    bool failed_ = false;
};

}  // namespace

void get::run(Context& ctx, const cli::IssueAttachmentGetArgs& args) {
    auto& client = ctx.client();
    const auto attachments = youtrack_client::with_context("list attachments to find target",
                                                           [&] { return api::list_attachments(client, args.issue_id); });
    const youtrack_client::models::Attachment* found = nullptr;
    for (const auto& a : attachments) {
        if (a.name == args.name) {
            found = &a;
            break;
        }
    }
    if (found == nullptr)
        throw youtrack_client::Error(fmt::format("no attachment named `{}` on {}", args.name, args.issue_id));

    // Without --output, or with a directory there, the file is named after the attachment.
    std::error_code ec;
    const bool into_directory = args.output && fs::is_directory(*args.output, ec);
    const bool named_by_server = !args.output || into_directory;
    if (named_by_server && !usable_server_file_name(found->name))
        throw youtrack_client::Error(
            fmt::format("refusing to use '{}' from the server as a file name; pass --output <path>", found->name));
    const fs::path target = !args.output     ? youtrack_client::path_from_utf8(found->name)
                            : into_directory ? *args.output / youtrack_client::path_from_utf8(found->name)
                                             : *args.output;
    const std::string shown = youtrack_client::utf8_lossy(target.string());
    if (ctx.dry_run()) {
        // Nothing is fetched: the size is the one the service lists. Like the line of a real
        // download, this one is the command's result and is printed in quiet mode too.
        ctx.line(fmt::format("DRY-RUN: would save {} ({}) to {}", found->name, format_size(found->size), shown));
        return;
    }
    const std::string write_context = fmt::format("write {}", shown);

    std::optional<TargetSink> sink;
    youtrack_client::with_context(write_context, [&] { sink.emplace(target, named_by_server); });
    youtrack_client::client::StreamedDownload file;
    try {
        file = api::download_attachment(client, found->url, found->size, *sink);
    } catch (...) {
        youtrack_client::rethrow_with_context(sink->failed() ? write_context : fmt::format("download {}", found->url));
    }
    youtrack_client::with_context(write_context, [&] { sink->commit(); });
    ctx.line(fmt::format("Saved {} ({} bytes) to {}.", found->name, file.size, shown));
}

}  // namespace tolv::commands::issue::attachment
