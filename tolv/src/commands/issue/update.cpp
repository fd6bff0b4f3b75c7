/*
 * Updates an issue's summary, description and common fields. Summary and description go out in one
 * update of the issue's own fields. State, priority, type and assignee are folded by
 * build_field_command into one command text. run refuses a call that names nothing to change,
 * prints the planned requests under dry-run without sending any, and otherwise sends the field
 * update before the command.
 */
#include "commands/issue/issue.hpp"

#include <optional>
#include <vector>

#include <fmt/format.h>

#include "youtrack_client/issue_changes.hpp"

namespace tolv::commands::issue::update {

namespace api = youtrack_client::api;
using youtrack_client::with_context;

std::string build_field_command(const cli::IssueUpdateArgs& args) {
    std::vector<std::string> parts;
    auto part = [&](std::string_view word, const std::optional<std::string>& value) {
        // An option given an empty value is left out of the command, yet it still passes the check
        // in run. For example, --state "" alone gives an empty command and no request at all.
        if (value && !value->empty()) parts.push_back(fmt::format("{} {}", word, *value));
    };
    part("state", args.state);
    part("priority", args.priority);
    part("type", args.issue_type);
    part("for", args.assignee);
    return join_words(parts);
}

void run(Context& ctx, const cli::IssueUpdateArgs& args) {
    auto& client = ctx.client();
    const auto description = read_text_arg(ctx, args.description, args.description_file);
    // Presence counts, not content: an option given with an empty value is something to do.
    if (!description && !args.summary && !args.state && !args.priority && !args.issue_type && !args.assignee)
        throw youtrack_client::Error(
            "no fields to update: pass --summary, --description, --description-file, --state, --priority, --type, or "
            "--assignee");
    const std::string command = build_field_command(args);

    if (ctx.dry_run()) {
        ChangeReport plan;
        plan.line(fmt::format("DRY-RUN: would update {}", args.issue_id));
        // The plan has one line per request that would be sent, in the order they are sent.
        if (args.summary) plan.line(fmt::format("  - POST /api/issues/{} with new summary", args.issue_id));
        if (description) plan.line(fmt::format("  - POST /api/issues/{} with new description", args.issue_id));
        if (!command.empty()) plan.line(fmt::format("  - POST /api/commands with `{}`", command));
        ctx.report(plan);
        return;
    }
    // Summary and description travel in a single call, and either one may be absent.
    if (args.summary || description) {
        with_context("update top-level fields",
                     [&] { api::update_issue_fields(client, args.issue_id, args.summary, description); });
    }
    if (!command.empty()) {
        with_context(fmt::format("apply command `{}`", command),
                     [&] { api::apply_command_one(client, command, args.issue_id); });
    }
    // The JSON records the command text (empty when none was applied) and whether a summary and a
    // description were given.
    ctx.report(ChangeReport(args.json)
                   .json({{"id", args.issue_id},
                          {"command", command},
                          {"summary_updated", args.summary.has_value()},
                          {"description_updated", description.has_value()}})
                   .line(fmt::format("Updated {}.", args.issue_id)));
}

}  // namespace tolv::commands::issue::update
