#include "commands/auth/auth.hpp"

#include "commands/auth/login.hpp"
#include "commands/dispatch.hpp"
#include "commands/route.hpp"

namespace tolv::commands::auth {

void run(Context& ctx, const cli::AuthCommands& commands) {
    using C = cli::AuthCommands;
    route(
        commands,
        [&](const C::Login& a) { login::run(ctx, a); },
        [&](const C::List&) { not_implemented("auth list"); },
        [&](const C::Use&) { not_implemented("auth use"); },
        [&](const C::Logout&) { not_implemented("auth logout"); },
        [&](const C::Verify&) { not_implemented("auth verify"); });
}

}  // namespace tolv::commands::auth
