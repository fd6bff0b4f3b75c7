#include "commands/issue/delete.hpp"

#include <fmt/format.h>

#include "commands/confirm.hpp"
#include "youtrack_client/issue_changes.hpp"

namespace tolv::commands::issue::delete_ {

namespace api = youtrack_client::api;

void run(Context& ctx, const cli::IssueDeleteArgs& args) {
    auto& client = ctx.client();
    if (ctx.dry_run()) {
        ctx.status(fmt::format("DRY-RUN: would DELETE /api/issues/{}", args.issue_id));
        return;
    }
    if (!args.yes && !confirm_destructive(ctx, fmt::format("Delete issue {}? [y/N] ", args.issue_id))) {
        ctx.line("Aborted.");  // the answer to a question asked also in quiet mode
        return;
    }
    youtrack_client::with_context(fmt::format("delete {}", args.issue_id),
                                  [&] { api::delete_issue(client, args.issue_id); });
    ctx.status(fmt::format("Deleted issue {}.", args.issue_id));
}

}  // namespace tolv::commands::issue::delete_
