/*
 * Applies one command-language text to a list of issues. Both inputs are checked first; then
 * dry-run only reports the planned request, and a real run sends a single request and reports
 * success.
 */
#include "commands/issue/issue.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "youtrack_client/issue_changes.hpp"
#include "youtrack_client/text.hpp"

namespace tolv::commands::issue::apply {

namespace api = youtrack_client::api;

void run(Context& ctx, const cli::IssueApplyArgs& args) {
    auto& client = ctx.client();
    // A command that trims to nothing is refused before dry-run or any request is made.
    if (youtrack_client::trim_unicode(args.command).empty()) throw youtrack_client::Error("--command is required");
    if (args.issue_ids.empty()) throw youtrack_client::Error("at least one issue id is required");
    // Gives the form "A-1, A-2", used by both the dry-run line and the success line.
    const std::string ids = fmt::format("{}", fmt::join(args.issue_ids, ", "));

    if (ctx.dry_run()) {
        ctx.report(ChangeReport().line(fmt::format("DRY-RUN: would POST /api/commands with `{}` on {} issue(s): {}",
                                                   args.command, args.issue_ids.size(), ids)));
        return;
    }
    // One request for every issue; the service's answer alone tells whether it applied.
    youtrack_client::with_context(fmt::format("apply `{}`", args.command),
                                  [&] { api::apply_command(client, args.command, args.issue_ids); });
    ctx.report(ChangeReport().line(fmt::format("Applied `{}` to {}.", args.command, ids)));
}

}  // namespace tolv::commands::issue::apply
