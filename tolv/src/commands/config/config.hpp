#pragma once
// tolv config set|view|show: change or print the active configuration (no request is sent).
#include <string>
#include <string_view>

#include "cli/general.hpp"
#include "commands/context.hpp"

namespace tolv::commands::config {

void run(Context& ctx, const cli::ConfigCommands& commands);

}  // namespace tolv::commands::config

namespace tolv::commands::config::set {
void run(Context& ctx, const cli::ConfigSetArgs& args);
}
namespace tolv::commands::config::view {
void run(Context& ctx);
}
namespace tolv::commands::config::show {
void run(Context& ctx);
}
