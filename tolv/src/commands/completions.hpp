#pragma once
// tolv completions <SHELL>: the completion script for the whole command tree.
#include "cli/general.hpp"
#include "commands/context.hpp"

namespace tolv::commands::completions {

// Needs no configuration and sends nothing.
void run(Context& ctx, const cli::CompletionsArgs& args);

}  // namespace tolv::commands::completions
