/*
 * Lists the sprints of a board resolved from --board or the configuration, as JSON or as the text
 * list of render_sprint_list.
 */
#include "commands/sprint/sprint.hpp"
#include "youtrack_client/agile.hpp"
#include "youtrack_client/json_read.hpp"

namespace tolv::commands::sprint::list {

void run(Context& ctx, const cli::SprintListArgs& args) {
    auto& client = ctx.client();
    const std::string board = resolve_board(ctx.config(), args.board);
    const auto sprints =
        youtrack_client::with_context("list sprints", [&] { return youtrack_client::api::list_sprints(client, board); });
    if (args.json) {
        // Serialising runs under its own context, so a failure there reads differently from a
        // failed request.
        youtrack_client::with_context("serialize sprints as JSON",
                                      [&] { ctx.json(youtrack_client::json::to_value(sprints)); });
        return;
    }
    // The marker is the service's own flag, not the current-sprint rule.
    render_sprint_list(ctx, board, sprints);
}

}  // namespace tolv::commands::sprint::list
