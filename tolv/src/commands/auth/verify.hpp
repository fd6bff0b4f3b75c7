#pragma once
// tolv auth verify: prove that the active instance's token still works.
#include "cli/general.hpp"
#include "commands/context.hpp"

namespace tolv::commands::auth::verify {

void run(Context& ctx, const cli::AuthVerifyArgs& args);

}  // namespace tolv::commands::auth::verify
