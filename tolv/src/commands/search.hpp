#pragma once
// tolv search: a free-text issue search, one line per match or JSON.
#include "cli/general.hpp"
#include "commands/context.hpp"

namespace tolv::commands::search {

void run(Context& ctx, const cli::SearchArgs& args);

}  // namespace tolv::commands::search
