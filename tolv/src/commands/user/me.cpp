/*
 * Fetches the current user from /users/me and prints it as JSON or as the single line of
 * print_user_line.
 */
#include "commands/user/user.hpp"
#include "youtrack_client/json_read.hpp"
#include "youtrack_client/users.hpp"

namespace tolv::commands::user::me {

void run(Context& ctx, const cli::UserMeArgs& args) {
    auto& client = ctx.client();
    const auto me = youtrack_client::with_context("fetch /users/me", [&] { return youtrack_client::api::get_user_me(client); });
    if (args.json) {
        ctx.json(youtrack_client::json::to_value(me));
        return;
    }
    print_user_line(ctx, me);
}

}  // namespace tolv::commands::user::me
