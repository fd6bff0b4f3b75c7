#pragma once
// tolv auth use: make an instance the default.
#include "cli/general.hpp"
#include "commands/context.hpp"

namespace tolv::commands::auth::use_cmd {

void run(Context& ctx, const cli::AuthUseArgs& args);

}  // namespace tolv::commands::auth::use_cmd
