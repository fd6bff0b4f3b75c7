#pragma once
#include "cli/cli.hpp"
#include "commands/context.hpp"

namespace tolv::commands {

// Runs the chosen top-level command. Adds no context and prints nothing of its own; the
// runner's error passes through.
void dispatch(Context& ctx, const cli::Commands& commands);

}  // namespace tolv::commands
