#include "commands/user/user.hpp"

#include <fmt/format.h>

#include "commands/route.hpp"

namespace tolv::commands::user {

void run(Context& ctx, const cli::UserCommands& commands) {
    using C = cli::UserCommands;
    // Every subcommand needs the configuration; it is loaded before the subcommand starts.
    (void)ctx.config();
    route(
        commands,
        [&](const C::Me& a) { me::run(ctx, a); },
        [&](const C::List& a) { list::run(ctx, a); },
        [&](const C::Show& a) { show::run(ctx, a); });
}

void print_user_line(Context& ctx, const youtrack_client::models::User& user) {
    ctx.line(user.full_name.empty() ? user.login : fmt::format("{} ({})", user.login, user.full_name));
}

}  // namespace tolv::commands::user
