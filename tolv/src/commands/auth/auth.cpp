#include "commands/auth/auth.hpp"

#include "commands/auth/login.hpp"
#include "commands/dispatch.hpp"

namespace tolv::commands::auth {

void run(const cli::AuthCommands& commands, const std::optional<std::filesystem::path>& config,
         const std::optional<std::string>& instance, Io& io) {
    std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, cli::AuthCommands::Login>) {
                login::run(c, config, instance, io);
            } else if constexpr (std::is_same_v<C, cli::AuthCommands::List>) {
                not_implemented("auth list");
            } else if constexpr (std::is_same_v<C, cli::AuthCommands::Use>) {
                not_implemented("auth use");
            } else if constexpr (std::is_same_v<C, cli::AuthCommands::Logout>) {
                not_implemented("auth logout");
            } else {
                not_implemented("auth verify");
            }
        },
        commands.value);
}

}  // namespace tolv::commands::auth
