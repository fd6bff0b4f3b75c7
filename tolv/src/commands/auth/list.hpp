#pragma once
// tolv auth list: the instances of the store, the default marked.
#include "cli/general.hpp"
#include "commands/context.hpp"

namespace tolv::commands::auth::list {

void run(Context& ctx, const cli::AuthListArgs& args);

}  // namespace tolv::commands::auth::list
