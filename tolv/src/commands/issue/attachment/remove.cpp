/*
 * Deletes one attachment from an issue by its id, or in dry-run mode only reports the deletion it
 * would make; unlike issue delete, it asks no question.
 */
#include <fmt/format.h>

#include "commands/issue/attachment/attachment.hpp"
#include "youtrack_client/attachments.hpp"

namespace tolv::commands::issue::attachment {

namespace api = youtrack_client::api;

void remove::run(Context& ctx, const cli::IssueAttachmentRemoveArgs& args) {
    auto& client = ctx.client();
    if (ctx.dry_run()) {
        ctx.report(ChangeReport().line(
            fmt::format("DRY-RUN: would remove attachment {} from {}.", args.attachment_id, args.issue_id)));
        return;
    }
    // The ids go out as typed, with no look-up first, so only the service's answer reveals an
    // unknown id.
    youtrack_client::with_context(fmt::format("delete attachment {}", args.attachment_id),
                                  [&] { api::delete_attachment(client, args.issue_id, args.attachment_id); });
    ctx.report(ChangeReport().line(fmt::format("Removed attachment {} from {}.", args.attachment_id, args.issue_id)));
}

}  // namespace tolv::commands::issue::attachment
