/*
 * Sets an issue's State field from the argument words joined into one value, refusing a value that
 * is blank after trimming. The service update is sent only outside dry-run. In either case a
 * change report follows, with a JSON envelope and a one-line message.
 */
#include "commands/issue/issue.hpp"

#include <fmt/format.h>

#include "youtrack_client/field_updates.hpp"
#include "youtrack_client/text.hpp"

namespace tolv::commands::issue::set_state {

void run(Context& ctx, const cli::IssueSetStateArgs& args) {
    auto& client = ctx.client();
    // Trimmed only to test for blankness; the joined words go out and are shown as they are.
    const std::string state = join_words(args.state);
    if (youtrack_client::trim_unicode(state).empty()) throw youtrack_client::Error("state value is required");

    const bool dry_run = ctx.dry_run();
    // Dry-run skips only the service call. The report below is still given, and finish(dry_run)
    // records which mode ran.
    if (!dry_run) {
        youtrack_client::with_context("update state",
                                      [&] { youtrack_client::api::update_state(client, args.issue_id, state); });
    }
    ctx.report(ChangeReport(args.json)
                   .json(issue_envelope(args.issue_id, "set-state").add("state", state).finish(dry_run))
                   .line(dry_run ? fmt::format("DRY-RUN: would set state of {} to {}.", args.issue_id, state)
                                 : fmt::format("State updated for {} -> {}.", args.issue_id, state)));
}

}  // namespace tolv::commands::issue::set_state
