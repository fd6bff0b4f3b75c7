/*
 * Sets an issue's estimation to a number of minutes, or in a dry run only reports what it would
 * set, and gives the result as text or JSON.
 */
#include "commands/issue/issue.hpp"

#include <fmt/format.h>

#include "youtrack_client/field_updates.hpp"

namespace tolv::commands::issue::set_estimation {

void run(Context& ctx, const cli::IssueSetEstimationArgs& args) {
    // Checked before the client: a zero estimate is wrong whatever the configuration.
    if (args.minutes == 0) throw youtrack_client::Error("minutes must be a positive integer");
    auto& client = ctx.client();

    // The request is skipped in a dry run; the minutes have already been checked either way.
    const bool dry_run = ctx.dry_run();
    if (!dry_run) {
        youtrack_client::with_context("update estimation", [&] {
            youtrack_client::api::update_estimation(client, args.issue_id, args.minutes);
        });
    }
    // The report is built in both modes. finish receives dry_run, and the text line switches
    // between the DRY-RUN wording and the done wording.
    ctx.report(
        ChangeReport(args.json)
            .json(issue_envelope(args.issue_id, "set-estimation").add("minutes", args.minutes).finish(dry_run))
            .line(dry_run ? fmt::format("DRY-RUN: would set estimation of {} to {} minutes.", args.issue_id, args.minutes)
                          : fmt::format("Estimation updated for {} -> {} minutes.", args.issue_id, args.minutes)));
}

}  // namespace tolv::commands::issue::set_estimation
