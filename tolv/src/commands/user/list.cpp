/*
 * Searches users with the query and limit given on the command line. It prints them as JSON, as
 * one message when none match, or as a table of login, full name and email.
 */
#include <ostream>

#include "commands/user/user.hpp"
#include "presentation/table.hpp"
#include "youtrack_client/json_read.hpp"
#include "youtrack_client/users.hpp"

namespace tolv::commands::user::list {

void run(Context& ctx, const cli::UserListArgs& args) {
    auto& client = ctx.client();
    const auto users = youtrack_client::with_context(
        "list users", [&] { return youtrack_client::api::list_users(client, args.query, args.top); });
    if (args.json) {
        ctx.json(youtrack_client::json::to_value(users));
        return;
    }
    if (users.empty()) {
        ctx.line("No users matched.");
        return;
    }
    presentation::Table table({"LOGIN", "FULL NAME", "EMAIL"});
    for (const auto& u : users) table.add_row({u.login, u.full_name, u.email});
    // The table is fitted to the terminal width and ended by a newline of its own.
    table.write(ctx.out(), ctx.terminal_width());
    ctx.out() << "\n";
}

}  // namespace tolv::commands::user::list
