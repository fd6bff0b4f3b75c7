/*
 * Fetches one user by login and prints it as JSON or as labelled lines.
 */
#include <fmt/format.h>

#include "commands/user/user.hpp"
#include "youtrack_client/json_read.hpp"
#include "youtrack_client/users.hpp"

namespace tolv::commands::user::show {

void run(Context& ctx, const cli::UserShowArgs& args) {
    auto& client = ctx.client();
    const auto user = youtrack_client::with_context(fmt::format("get user {}", args.login),
                                                    [&] { return youtrack_client::api::get_user(client, args.login); });
    if (args.json) {
        ctx.json(youtrack_client::json::to_value(user));
        return;
    }
    // banned prints as "true" or "false", not as the "yes" or "no" of the project commands.
    ctx.labelled(11, {
        {"login", user.login},
        {"full name", user.full_name},
        {"email", user.email},
        {"banned", std::string(user.banned ? "true" : "false")},
        {"id", user.id},
    });
}

}  // namespace tolv::commands::user::show
