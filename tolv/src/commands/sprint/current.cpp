/*
 * Shows the current sprint of a board. The board's sprints are listed, and one is picked from them
 * by the sprint-resolution rule at the context's time. It is then printed as JSON or as one line.
 */
#include <chrono>

#include <fmt/format.h>

#include "commands/sprint/sprint.hpp"
#include "youtrack_client/agile.hpp"
#include "youtrack_client/json_read.hpp"
#include "youtrack_client/sprint_resolution.hpp"

namespace tolv::commands::sprint::current {

void run(Context& ctx, const cli::SprintCurrentArgs& args) {
    auto& client = ctx.client();
    const std::string board = resolve_board(ctx.config(), args.board);
    const auto sprints =
        youtrack_client::with_context("list sprints", [&] { return youtrack_client::api::list_sprints(client, board); });
    // The clock is read from the context, not the system, and converted to milliseconds since
    // 1970.
    std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(ctx.now().time_since_epoch()).count();
    // A time before 1970 is clamped to 0, so a negative count never reaches the picking rule.
    if (now < 0) now = 0;
    // picked points into sprints and is null when no sprint is picked; sprints outlives both uses
    // of it.
    const auto* picked = youtrack_client::sprint_resolution::determine_current_sprint(sprints, now);
    if (args.json) {
        youtrack_client::with_context("serialize current sprint", [&] {
            // With no current sprint the JSON output is null rather than an empty object.
            ctx.json(picked ? youtrack_client::json::to_value(*picked) : youtrack_client::json::Value(nullptr));
        });
        return;
    }
    // The "No sprints found" line is printed whenever nothing is picked.
    if (picked)
        ctx.line(fmt::format("Current sprint for board '{}': {}", board, picked->name));
    else
        ctx.line(fmt::format("No sprints found for board '{}'.", board));
}

}  // namespace tolv::commands::sprint::current
