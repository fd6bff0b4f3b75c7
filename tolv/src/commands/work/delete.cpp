#include <fmt/format.h>

#include "commands/confirm.hpp"
#include "commands/work/work.hpp"
#include "youtrack_client/work_items.hpp"

namespace tolv::commands::work::delete_ {

namespace {

// The report of each way the command can end: done, planned (dry run) or refused at the question.
ChangeReport outcome(const cli::WorkDeleteArgs& args, bool dry_run, bool aborted) {
    auto document = ActionEnvelope("issue", args.issue_id, "work-delete").add("work_id", args.work_id).finish(dry_run, !aborted);
    document["aborted"] = aborted;
    std::string line;
    if (aborted)
        line = "Aborted.";  // unlike issue and article delete, silenced in quiet mode like the rest
    else if (dry_run)
        line = fmt::format("DRY-RUN: would delete work item {} from {}.", args.work_id, args.issue_id);
    else
        line = fmt::format("Deleted work item {} from {}.", args.work_id, args.issue_id);
    return ChangeReport(args.json).json(std::move(document)).line(std::move(line));
}

}  // namespace

void run(Context& ctx, const cli::WorkDeleteArgs& args) {
    auto& client = ctx.client();
    if (ctx.dry_run()) return ctx.report(outcome(args, true, false));
    if (!args.yes &&
        !confirm_destructive(ctx, fmt::format("Delete work item {} from {}? [y/N] ", args.work_id, args.issue_id)))
        return ctx.report(outcome(args, false, true));
    youtrack_client::with_context(fmt::format("delete work item {}", args.work_id), [&] {
        youtrack_client::api::delete_work_item(client, args.issue_id, args.work_id);
    });
    ctx.report(outcome(args, false, false));
}

}  // namespace tolv::commands::work::delete_
