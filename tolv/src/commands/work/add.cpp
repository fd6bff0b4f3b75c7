/*
 * Logs minutes of work against an issue unless the context is in dry-run mode, then reports the
 * action as JSON or one line of text.
 */
#include <fmt/format.h>

#include "commands/work/work.hpp"
#include "youtrack_client/work_items.hpp"

namespace tolv::commands::work::add {

void run(Context& ctx, const cli::WorkAddArgs& args) {
    auto& client = ctx.client();
    // The description words are joined with single spaces, so no words give an empty text, which
    // is rejected.
    const std::string text = fmt::format("{}", fmt::join(args.description, " "));
    if (text.empty()) throw youtrack_client::Error("description is required");
    // Both checks run before any request, so a dry run rejects the same input a real run would.
    if (args.minutes == 0) throw youtrack_client::Error("minutes must be a positive integer");

    const bool dry_run = ctx.dry_run();
    if (!dry_run) {
        youtrack_client::with_context(
            "add work item", [&] { youtrack_client::api::add_work_item(client, args.issue_id, args.minutes, text); });
    }
    ctx.report(ChangeReport(args.json)
                   .json(ActionEnvelope("issue", args.issue_id, "work-add")
                             .add("minutes", args.minutes)
                             .add("description", text)
                             .finish(dry_run))
                   .line(dry_run ? fmt::format("DRY-RUN: would log {} minutes to {} ({}).", args.minutes, args.issue_id, text)
                                 : "Work item added successfully."));
}

}  // namespace tolv::commands::work::add
