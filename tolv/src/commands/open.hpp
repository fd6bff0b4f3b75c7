#pragma once
// tolv open: the web address of an issue, optionally handed to the browser.
#include <string>

#include "cli/general.hpp"
#include "commands/context.hpp"

namespace tolv::commands::open {

void run(Context& ctx, const cli::OpenArgs& args);

// Starts the system's browser launcher for `url` without waiting; "spawn start {}" on failure.
void spawn_browser(const std::string& url);

}  // namespace tolv::commands::open
