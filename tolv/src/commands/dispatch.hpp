#pragma once
#include "cli/cli.hpp"
#include "commands/io.hpp"

namespace tolv::commands {

// Runs the chosen top-level command with its arguments and the global --config/--instance.
// Adds no context and prints nothing of its own; the runner's error passes through.
void dispatch(cli::Cli cli, Io& io);

// The failure of a command whose implementation has not landed yet.
[[noreturn]] void not_implemented(std::string_view command);

}  // namespace tolv::commands
