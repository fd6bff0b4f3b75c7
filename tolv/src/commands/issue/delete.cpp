/*
 * Deletes an issue once the user confirms, or at once with --yes. Dry-run reports the request and
 * returns before any question is asked.
 */
#include "commands/issue/issue.hpp"

#include <fmt/format.h>

#include "commands/confirm.hpp"
#include "youtrack_client/issue_changes.hpp"

namespace tolv::commands::issue::delete_ {

namespace api = youtrack_client::api;

void run(Context& ctx, const cli::IssueDeleteArgs& args) {
    auto& client = ctx.client();
    // Dry-run is checked first, so no prompt appears when nothing would be deleted.
    if (ctx.dry_run()) {
        ctx.report(ChangeReport().line(fmt::format("DRY-RUN: would DELETE /api/issues/{}", args.issue_id)));
        return;
    }
    // A "no" answer ends the command normally rather than failing.
    if (!args.yes && !confirm_destructive(ctx, fmt::format("Delete issue {}? [y/N] ", args.issue_id))) {
        // The answer to a question that was asked in quiet mode too.
        ctx.report(ChangeReport().line("Aborted.").shown_when_quiet());
        return;
    }
    youtrack_client::with_context(fmt::format("delete {}", args.issue_id),
                                  [&] { api::delete_issue(client, args.issue_id); });
    ctx.report(ChangeReport().line(fmt::format("Deleted issue {}.", args.issue_id)));
}

}  // namespace tolv::commands::issue::delete_
