#pragma once
// tolv issue set-state: sets the State field.
#include "cli/issue.hpp"
#include "commands/context.hpp"

namespace tolv::commands::issue::set_state {

void run(Context& ctx, const cli::IssueSetStateArgs& args);

}  // namespace tolv::commands::issue::set_state
