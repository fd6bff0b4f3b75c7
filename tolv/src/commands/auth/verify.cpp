#include "commands/auth/verify.hpp"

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
    if (args.json) {
        nlohmann::ordered_json report;
        report["ok"] = true;
        report["instance"] = label;
        report["user"] = youtrack_client::json::to_value(user);
        ctx.json(report);
        return;
    }
    const std::string name = user.full_name.empty() ? user.login : fmt::format("{} ({})", user.login, user.full_name);
    ctx.status(fmt::format("OK: authenticated as {} on {} ({}).", name, ctx.config().url, label));
}

}  // namespace tolv::commands::auth::verify
