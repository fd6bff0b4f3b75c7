#pragma once
// tolv sprint: the sprints of an agile board.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/sprint.hpp"
#include "commands/context.hpp"
#include "youtrack_config/config.hpp"
#include "youtrack_client/models.hpp"

namespace tolv::commands::sprint {

void run(Context& ctx, const cli::SprintCommands& commands);

namespace list {
void run(Context& ctx, const cli::SprintListArgs& args);
}
namespace current {
void run(Context& ctx, const cli::SprintCurrentArgs& args);
}
namespace create {
void run(Context& ctx, const cli::SprintCreateArgs& args);
}
namespace update {
void run(Context& ctx, const cli::SprintUpdateArgs& args);
}

// The board a command works on: --board unless it is blank (as typed, untrimmed), else the
// configured board; fails with "no board specified: ..." when neither is set.
std::string resolve_board(const youtrack_config::Config& config, const std::optional<std::string>& board);

// "Sprints in board '{}':", then "* {name} [current]" or "  {name}" per sprint.
void render_sprint_list(Context& ctx, std::string_view board, const std::vector<youtrack_client::models::Sprint>& sprints);

// The report of a sprint write: the sprint as JSON, or "{verb} sprint '{}' on board '{}'.", which
// is the command's result and so printed in quiet mode too.
ChangeReport sprint_result(const youtrack_client::models::Sprint& sprint, std::string_view board, bool json,
                           std::string_view verb);

}  // namespace tolv::commands::sprint
