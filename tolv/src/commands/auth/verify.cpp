/*
 * Checks that the active configuration's token still works by asking the service for the current
 * user through the run's client. It then reports the login, the URL and the configuration's label
 * as one line, or under --json as a document with ok, instance and the user.
 */
#include "commands/auth/auth.hpp"

#include <fmt/format.h>

#include "youtrack_client/api.hpp"
#include "youtrack_client/json_read.hpp"
#include "youtrack_client/users.hpp"

namespace tolv::commands::auth::verify {

void run(Context& ctx, const cli::AuthVerifyArgs& args) {
    auto& client = ctx.client();
    const auto user = youtrack_client::with_context("verify token against /api/users/me",
                                                    [&] { return youtrack_client::api::get_user_me(client); });
    const std::string label = ctx.config_source().label();
    // An empty full name gives the login alone; otherwise the login is followed by the full name
    // in parentheses.
    const std::string name = user.full_name.empty() ? user.login : fmt::format("{} ({})", user.login, user.full_name);
    // Changes nothing, but reports its verdict the way changes are reported.
    ctx.report(ChangeReport(args.json)
                   .json({{"ok", true}, {"instance", label}, {"user", youtrack_client::json::to_value(user)}})
                   .line(fmt::format("OK: authenticated as {} on {} ({}).", name, ctx.config().url, label)));
}

}  // namespace tolv::commands::auth::verify
