#pragma once
// tolv issue tag add|remove: a tag added or removed by a command.
#include "cli/issue.hpp"
#include "commands/context.hpp"

namespace tolv::commands::issue::tag {

void run(Context& ctx, const cli::IssueTagCommands& command);
void add(Context& ctx, const cli::IssueTagAddArgs& args);
void remove(Context& ctx, const cli::IssueTagRemoveArgs& args);

}  // namespace tolv::commands::issue::tag
