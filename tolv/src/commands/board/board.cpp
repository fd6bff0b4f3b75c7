/*
 * Hands the board commands to the shared router, which runs list, its one subcommand.
 */
#include "commands/board/board.hpp"

#include "commands/route.hpp"

namespace tolv::commands::board {

void run(Context& ctx, const cli::BoardCommands& commands) {
    route(commands, [&](const cli::BoardCommands::List& a) { list::run(ctx, a); });
}

}  // namespace tolv::commands::board
