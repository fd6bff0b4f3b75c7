/*
 * Lists the agile boards. It fetches every board through the client, then writes them either as
 * JSON under --json or as a two-column table of name and ID that fits the terminal width.
 */
#include <ostream>

#include "commands/board/board.hpp"
#include "presentation/table.hpp"
#include "youtrack_client/agile.hpp"
#include "youtrack_client/json_read.hpp"

namespace tolv::commands::board {

namespace list {

void run(Context& ctx, const cli::BoardListArgs& args) {
    auto& client = ctx.client();
    // Page by page: a single read would stop at the service's default page size.
    const auto boards = youtrack_client::with_context("fetch agile boards",
                                                      [&] { return youtrack_client::api::list_boards(client); });
    if (args.json) {
        // A conversion failure is reported under its own context, so it is not mistaken for a
        // failed fetch.
        youtrack_client::with_context("serialize boards as JSON",
                                      [&] { ctx.json(youtrack_client::json::to_value(boards)); });
        return;
    }
    render_boards_table(ctx, boards);
}

}  // namespace list

void render_boards_table(Context& ctx, const std::vector<youtrack_client::models::AgileBoard>& boards) {
    presentation::Table table({"BOARD NAME", "ID"});
    // Rows keep the order the client returned, with no sorting.
    for (const auto& b : boards) table.add_row({b.name, b.id});
    table.write(ctx.out(), ctx.terminal_width());
    ctx.out() << "\n";
}

}  // namespace tolv::commands::board
