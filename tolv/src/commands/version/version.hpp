#pragma once
// tolv version [show|check|update].
#include <optional>

#include "cli/general.hpp"
#include "commands/context.hpp"

namespace tolv::commands::version {

// Absent or `show`: the banner; `check`: the registry's freshness; `update`: the self-update.
void run(Context& ctx, const std::optional<cli::VersionCommands>& commands);

// "tolv {banner}".
void show(Context& ctx);

}  // namespace tolv::commands::version

namespace tolv::commands::version::check {

// Asks the built-in registry whether a newer build is published.
void run(Context& ctx);

}  // namespace tolv::commands::version::check
