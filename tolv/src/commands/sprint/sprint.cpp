/*
 * Dispatches the sprint subcommands and holds the helpers they share. run loads the configuration,
 * then routes to one of four runners. Each runner resolves its board with resolve_board. list
 * prints with render_sprint_list, while create and update report their writes with sprint_result.
 */
#include "commands/sprint/sprint.hpp"

#include <fmt/format.h>

#include "commands/route.hpp"
#include "youtrack_client/json_read.hpp"
#include "youtrack_client/text.hpp"

namespace tolv::commands::sprint {

void run(Context& ctx, const cli::SprintCommands& commands) {
    using C = cli::SprintCommands;
    // Every subcommand needs the configuration (for the client and the default board).
    (void)ctx.config();
    // route needs one handler per alternative of the command variant, so a new sprint subcommand
    // fails to compile until it is handled here.
    route(
        commands,
        [&](const C::List& a) { list::run(ctx, a); },
        [&](const C::Current& a) { current::run(ctx, a); },
        [&](const C::Create& a) { create::run(ctx, a); },
        [&](const C::Update& a) { update::run(ctx, a); });
}

std::string resolve_board(const youtrack_config::Config& config, const std::optional<std::string>& board) {
    // The blank test trims Unicode white space, but the value returned is untrimmed: " x " comes
    // back as " x ", while "  " falls through to the configured board.
    if (board && !youtrack_client::trim_unicode(*board).empty()) return *board;
    // The configured board is used when not empty. Otherwise no board is known, and the command
    // fails before any request.
    if (!config.board_name.empty()) return config.board_name;
    throw youtrack_client::Error("no board specified: pass --board <name> or set `config set board <name>`");
}

void render_sprint_list(Context& ctx, std::string_view board, const std::vector<youtrack_client::models::Sprint>& sprints) {
    ctx.line(fmt::format("Sprints in board '{}':", board));
    // Each name gets a two-character prefix, "* " or two spaces, so names line up whether or not
    // they carry the marker.
    for (const auto& s : sprints) ctx.line(s.is_current ? fmt::format("* {} [current]", s.name) : fmt::format("  {}", s.name));
}

ChangeReport sprint_result(const youtrack_client::models::Sprint& sprint, std::string_view board, bool json,
                           std::string_view verb) {
    // The verb comes from the caller: "Created" from create and "Updated" from update.
    return ChangeReport(json)
        .json(youtrack_client::json::to_value(sprint))
        .line(fmt::format("{} sprint '{}' on board '{}'.", verb, sprint.name, board))
        .shown_when_quiet();
}

}  // namespace tolv::commands::sprint
