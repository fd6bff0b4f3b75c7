#pragma once
// tolv board: the agile boards of the server.
#include <vector>

#include "cli/general.hpp"
#include "commands/context.hpp"
#include "youtrack_client/models.hpp"

namespace tolv::commands::board {

void run(Context& ctx, const cli::BoardCommands& commands);

namespace list {
void run(Context& ctx, const cli::BoardListArgs& args);
}  // namespace list

// BOARD NAME | ID, one row per board; the header alone when there are none.
void render_boards_table(Context& ctx, const std::vector<youtrack_client::models::AgileBoard>& boards);

}  // namespace tolv::commands::board
