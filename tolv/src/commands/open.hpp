#pragma once
// tolv open: the web address of an issue, optionally handed to the browser.
#include <string>
#include <string_view>

#include "cli/general.hpp"
#include "commands/context.hpp"

namespace tolv::commands::open {

void run(Context& ctx, const cli::OpenArgs& args);

// Whether `url` is an absolute http or https address (the scheme in any case) with a host: the
// only kind `--browser` hands on. Only the scheme and the host are looked at; whatever follows
// them, an issue id too, is the browser's to read.
bool is_web_address(std::string_view url);

// Starts the system's browser launcher for `url` without waiting; "spawn start {}" on failure.
void spawn_browser(const std::string& url);

}  // namespace tolv::commands::open
