/*
 * Moves one or more issues into a sprint on a board. The board is resolved from the configuration
 * and the argument. resolve_sprint then picks the sprint, and it reads the board's sprints only
 * when neither a non-blank --sprint nor a default sprint is configured. The issue ids are joined
 * for the message, and under dry-run the service call is skipped while the report is still given.
 */
#include "commands/issue/issue.hpp"
#include <chrono>

#include <fmt/format.h>

#include "commands/sprint/sprint.hpp"
#include "youtrack_client/agile.hpp"
#include "youtrack_client/issue_reading.hpp"
#include "youtrack_client/sprint_resolution.hpp"
#include "youtrack_client/text.hpp"

namespace tolv::commands::issue::sprint_set {

namespace api = youtrack_client::api;

std::string resolve_sprint(Context& ctx, std::string_view board, const std::optional<std::string>& sprint) {
    // A blank --sprint falls through to the configured default, and a non-blank one is returned
    // untrimmed.
    if (sprint && !youtrack_client::trim_unicode(*sprint).empty()) return *sprint;
    if (!ctx.config().default_sprint.empty()) return ctx.config().default_sprint;
    auto& client = ctx.client();
    const auto sprints = youtrack_client::with_context("list sprints", [&] { return api::list_sprints(client, board); });
    // The current-sprint test gets milliseconds since the epoch, and a clock reading before the
    // epoch is clamped to 0.
    std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(ctx.now().time_since_epoch()).count();
    if (now < 0) now = 0;
    const auto* current = youtrack_client::sprint_resolution::determine_current_sprint(sprints, now);
    // A null result means no current sprint could be picked from what the board returned.
    if (current == nullptr)
        throw youtrack_client::Error(fmt::format(
            "could not determine current sprint for board '{}' (no sprints found); pass --sprint <name>", board));
    return current->name;
}

void run(Context& ctx, const cli::IssueSprintSetArgs& args) {
    auto& client = ctx.client();
    const std::string board = commands::sprint::resolve_board(ctx.config(), args.board);
    const std::string sprint = resolve_sprint(ctx, board, args.sprint);
    std::string ids;
    for (const auto& id : args.issue_ids) {
        // The separator goes before every id but the first, so ids A-1 and A-2 give "A-1, A-2".
        // The test compares addresses, so a repeated id is still separated.
        if (&id != &args.issue_ids.front()) ids += ", ";
        ids += id;
    }

    const bool dry_run = ctx.dry_run();
    if (!dry_run) {
        youtrack_client::with_context("apply sprint to issues",
                                      [&] { api::set_issues_sprint(client, board, sprint, args.issue_ids); });
    }
    ctx.report(ChangeReport(args.json)
                   .json(ActionEnvelope("issues", args.issue_ids, "sprint-set")
                             .add("board", board)
                             .add("sprint", sprint)
                             .finish(dry_run))
                   .line(dry_run ? fmt::format("DRY-RUN: would move {} to sprint {} on board {}.", ids, sprint, board)
                                 : fmt::format("Sprint updated for {} -> {} ({}).", ids, sprint, board)));
}

}  // namespace tolv::commands::issue::sprint_set
