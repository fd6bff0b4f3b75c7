#pragma once
// tolv issue: routes each subcommand to its runner.
#include "cli/issue.hpp"
#include "commands/context.hpp"

namespace tolv::commands::issue {

// Loads the active configuration first (its errors pass through unchanged), then runs the
// chosen subcommand.
void run(Context& ctx, const cli::IssueCommands& commands);

}  // namespace tolv::commands::issue
