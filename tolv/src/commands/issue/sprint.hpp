#pragma once
// tolv issue sprint show|set: the sprints an issue belongs to, and moving issues into a sprint.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/issue.hpp"
#include "commands/context.hpp"
#include "youtrack_client/models.hpp"

namespace tolv::commands::issue::sprint {

void run(Context& ctx, const cli::IssueSprintCommands& commands);

}  // namespace tolv::commands::issue::sprint

namespace tolv::commands::issue::sprint_show {

void run(Context& ctx, const cli::IssueSprintShowArgs& args);

// "Sprints for issue '{}':", then "  (none)", or "* {name} [current]" / "  {name}" per sprint.
void render(Context& ctx, std::string_view issue_id, const std::vector<youtrack_client::models::Sprint>& sprints);

}  // namespace tolv::commands::issue::sprint_show

namespace tolv::commands::issue::sprint_set {

void run(Context& ctx, const cli::IssueSprintSetArgs& args);

// --sprint unless blank (as typed), else the configured default sprint, else the name of the
// board's current sprint (the board's sprints are read for it).
std::string resolve_sprint(Context& ctx, std::string_view board, const std::optional<std::string>& sprint);

}  // namespace tolv::commands::issue::sprint_set
