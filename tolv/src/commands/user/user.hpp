#pragma once
// tolv user: the current user, a user search, one user.
#include "cli/general.hpp"
#include "commands/context.hpp"
#include "youtrack_client/models.hpp"

namespace tolv::commands::user {

void run(Context& ctx, const cli::UserCommands& commands);

namespace me {
void run(Context& ctx, const cli::UserMeArgs& args);
}
namespace list {
void run(Context& ctx, const cli::UserListArgs& args);
}
namespace show {
void run(Context& ctx, const cli::UserShowArgs& args);
}

// "login (Full Name)", or the login alone when the full name is empty.
void print_user_line(Context& ctx, const youtrack_client::models::User& user);

}  // namespace tolv::commands::user
