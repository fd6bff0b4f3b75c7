#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "cli/general.hpp"
#include "commands/io.hpp"

namespace tolv::commands::auth {

// Routes `tolv auth <subcommand>`.
void run(const cli::AuthCommands& commands, const std::optional<std::filesystem::path>& config,
         const std::optional<std::string>& instance, Io& io);

}  // namespace tolv::commands::auth
