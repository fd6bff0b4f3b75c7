/*
 * Uploads one local file as an issue attachment once the path is known to name a regular file;
 * dry-run stops right after that check.
 */
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "commands/issue/attachment/attachment.hpp"
#include "youtrack_client/attachments.hpp"
#include "youtrack_client/text.hpp"

namespace tolv::commands::issue::attachment {

namespace api = youtrack_client::api;

void add::run(Context& ctx, const cli::IssueAttachmentAddArgs& args) {
    auto& client = ctx.client();
    const std::string shown = youtrack_client::utf8_lossy(args.file.string());
    // The error-code overload keeps is_regular_file from throwing, so a missing or unreadable path
    // reads as false and gets the message below.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(args.file, ec))
        throw youtrack_client::Error(fmt::format("{} is not a regular file", shown));
    if (ctx.dry_run()) {
        ctx.report(ChangeReport().line(fmt::format("DRY-RUN: would attach {} to {}.", shown, args.issue_id)));
        return;
    }
    const auto answer = youtrack_client::with_context(
        fmt::format("upload {}", shown), [&] { return api::upload_attachment(client, args.issue_id, args.file); });
    // Names the first file the service returned, and falls back to the local path when the answer
    // lists none.
    ctx.report(ChangeReport().line(
        fmt::format("Attached {} to {}.", answer.empty() ? shown : answer.front().name, args.issue_id)));
}

}  // namespace tolv::commands::issue::attachment
