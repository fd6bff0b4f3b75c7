/*
 * Updates a sprint on a board in the same two steps as create. The board and dates are settled
 * locally, and prepare_update_sprint builds the write for the sprint named by args.sprint. The
 * write is then shown as a dry run, or sent and reported as "Updated".
 */
#include <fmt/format.h>

#include "commands/sprint/dates.hpp"
#include "commands/sprint/sprint.hpp"
#include "youtrack_client/agile.hpp"
#include "youtrack_client/json_read.hpp"

namespace tolv::commands::sprint::update {

void run(Context& ctx, const cli::SprintUpdateArgs& args) {
    auto& client = ctx.client();
    const std::string board = resolve_board(ctx.config(), args.board);
    const auto start = parse_date_option("--start", args.start);
    const auto finish = parse_date_option("--finish", args.finish);
    const auto write = youtrack_client::with_context(
        "update sprint", [&] { return youtrack_client::api::prepare_update_sprint(client, board, args.sprint, args.name, start, finish); });
    if (ctx.dry_run()) {
        ctx.report(ChangeReport().line(fmt::format("DRY-RUN: would update sprint '{}' on board '{}' with {}.", args.sprint,
                                                   board, youtrack_client::json::compact(write.body))));
        return;
    }
    const auto sprint = youtrack_client::with_context(
        "update sprint", [&] { return youtrack_client::api::send_sprint_write(client, write); });
    ctx.report(sprint_result(sprint, board, args.json, "Updated"));
}

}  // namespace tolv::commands::sprint::update
