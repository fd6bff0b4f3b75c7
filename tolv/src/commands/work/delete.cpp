#include <fmt/format.h>

#include "commands/confirm.hpp"
#include "commands/envelope.hpp"
#include "commands/work/work.hpp"
#include "youtrack_client/work_items.hpp"

namespace tolv::commands::work::delete_ {

void run(Context& ctx, const cli::WorkDeleteArgs& args) {
    auto& client = ctx.client();
    if (ctx.dry_run()) {
        emit_outcome(ctx, args, true, false);
        return;
    }
    if (!args.yes &&
        !confirm_destructive(ctx, fmt::format("Delete work item {} from {}? [y/N] ", args.work_id, args.issue_id))) {
        emit_outcome(ctx, args, false, true);
        return;
    }
    youtrack_client::with_context(fmt::format("delete work item {}", args.work_id), [&] {
        youtrack_client::api::delete_work_item(client, args.issue_id, args.work_id);
    });
    emit_outcome(ctx, args, false, false);
}

void emit_outcome(Context& ctx, const cli::WorkDeleteArgs& args, bool dry_run, bool aborted) {
    if (args.json) {
        auto report = ActionEnvelope("issue", args.issue_id, "work-delete").add("work_id", args.work_id).finish(dry_run, !aborted);
        report["aborted"] = aborted;
        ctx.json(report);
        return;
    }
    if (aborted)
        ctx.status("Aborted.");
    else if (dry_run)
        ctx.status(fmt::format("DRY-RUN: would delete work item {} from {}.", args.work_id, args.issue_id));
    else
        ctx.status(fmt::format("Deleted work item {} from {}.", args.work_id, args.issue_id));
}

}  // namespace tolv::commands::work::delete_
