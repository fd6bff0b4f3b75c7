#pragma once
#include "cli/general.hpp"
#include "commands/context.hpp"

namespace tolv::commands::auth {

// Routes `tolv auth <subcommand>`.
void run(Context& ctx, const cli::AuthCommands& commands);

}  // namespace tolv::commands::auth
