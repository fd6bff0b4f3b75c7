#pragma once
// tolv issue daily-sync: logs work, comments and sets the state in one go.
#include "cli/issue.hpp"
#include "commands/context.hpp"

namespace tolv::commands::issue::daily_sync {

void run(Context& ctx, const cli::IssueDailySyncArgs& args);

}  // namespace tolv::commands::issue::daily_sync
