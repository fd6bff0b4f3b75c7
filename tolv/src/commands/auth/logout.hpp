#pragma once
// tolv auth logout: delete an instance (and the default pointer when it named it).
#include "cli/general.hpp"
#include "commands/context.hpp"

namespace tolv::commands::auth::logout {

void run(Context& ctx, const cli::AuthLogoutArgs& args);

}  // namespace tolv::commands::auth::logout
