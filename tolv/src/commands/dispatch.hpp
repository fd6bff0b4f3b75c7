#pragma once
#include <string_view>

#include "cli/cli.hpp"
#include "commands/context.hpp"

namespace tolv::commands {

// Runs the chosen top-level command. Adds no context and prints nothing of its own; the
// runner's error passes through.
void dispatch(Context& ctx, const cli::Commands& commands);

// The failure of a command whose implementation has not landed yet.
[[noreturn]] void not_implemented(std::string_view command);

}  // namespace tolv::commands
