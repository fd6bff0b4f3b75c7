/*
 * Sets one custom field on an issue through update_enum_field, using the value words joined by
 * single spaces, or in a dry run only reports the change.
 */
#include "commands/issue/issue.hpp"

#include <fmt/format.h>

#include "youtrack_client/field_updates.hpp"
#include "youtrack_client/text.hpp"

namespace tolv::commands::issue::set_field {

void run(Context& ctx, const cli::IssueSetFieldArgs& args) {
    auto& client = ctx.client();
    const std::string value = join_words(args.value);
    // Both checks trim only to test for emptiness. The field name and the joined value are sent
    // untrimmed, so the words "In" and "Progress" send "In Progress".
    if (youtrack_client::trim_unicode(value).empty()) throw youtrack_client::Error("value is required");
    if (youtrack_client::trim_unicode(args.field).empty()) throw youtrack_client::Error("field name is required");

    // Both checks run before this branch, so a dry run fails on the same blank input as a real
    // run.
    const bool dry_run = ctx.dry_run();
    if (!dry_run) {
        youtrack_client::with_context(fmt::format("set {} on {}", args.field, args.issue_id), [&] {
            youtrack_client::api::update_enum_field(client, args.issue_id, args.field, value);
        });
    }
    ctx.report(ChangeReport(args.json)
                   .json(issue_envelope(args.issue_id, "set-field").add("field", args.field).add("value", value).finish(dry_run))
                   .line(dry_run ? fmt::format("DRY-RUN: would set {} on {} to {}.", args.field, args.issue_id, value)
                                 : fmt::format("{} updated for {} -> {}.", args.field, args.issue_id, value)));
}

}  // namespace tolv::commands::issue::set_field
