/*
 * Routes the auth command by giving route one handler for each of the five subcommands; each
 * handler forwards the shared Context and its own arguments to that subcommand's run.
 */
#include "commands/auth/auth.hpp"

#include "commands/route.hpp"

namespace tolv::commands::auth {

void run(Context& ctx, const cli::AuthCommands& commands) {
    using C = cli::AuthCommands;
    route(
        commands,
        [&](const C::Login& a) { login::run(ctx, a); },
        [&](const C::List& a) { list::run(ctx, a); },
        [&](const C::Use& a) { use_cmd::run(ctx, a); },
        [&](const C::Logout& a) { logout::run(ctx, a); },
        [&](const C::Verify& a) { verify::run(ctx, a); });
}

}  // namespace tolv::commands::auth
