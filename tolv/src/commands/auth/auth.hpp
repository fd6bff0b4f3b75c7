#pragma once
// The auth commands: instances logged in to, listed, made the default, removed and verified.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cli/general.hpp"
#include "commands/context.hpp"
#include "youtrack_client/env.hpp"
#include "youtrack_client/json_read.hpp"
#include "youtrack_config/config.hpp"
#include "youtrack_config/store_lock.hpp"

namespace tolv::commands::auth {

// Routes `tolv auth <subcommand>`.
void run(Context& ctx, const cli::AuthCommands& commands);

// tolv auth login: prove a token against a server and store it.
namespace login {

// The identity the service returns for a token.
struct Me {
    std::string login;
    std::optional<std::string> full_name;
};

struct LoginTarget {
    youtrack_config::Config config;
    youtrack_config::ConfigSource source;
    bool became_default = false;
    // The store lock for an instance target, held until the files are written (none in a dry run).
    std::optional<youtrack_config::StoreLock> lock;
};

// Trims white space, then removes every trailing "/".
std::string normalize_base_url(std::string_view text);

// One GET of "{base}/api/users/me?fields=login,fullName" with the token, outside the service client.
// Redirects are followed only within the base URL's origin, and the answer must name a user
// (youtrack_client::api::check_user_answer).
Me verify_token(const std::string& base_url, const std::string& token,
               const youtrack_client::Env& env = youtrack_client::Env::process());

// Where the credentials go: the --config file, or the named or derived instance, which is to
// become the default when there is none yet (`run` writes the pointer once the file is saved).
// A named instance is taken as it is: `run` has checked it against the instance-name rule.
// With `take_lock` an instance target holds the store lock (which creates the directory and
// its lock file when missing); a dry run, which writes nothing, takes none. `on_lock_wait` is
// told when the lock is long in coming.
LoginTarget prepare_target(const std::optional<std::filesystem::path>& config, const std::optional<std::string>& instance,
                           const std::string& base_url, const youtrack_client::Env& env, bool take_lock = true,
                           const youtrack_config::LockWaitNotice& on_lock_wait = {});

void run(Context& ctx, const cli::AuthLoginArgs& args);

}  // namespace login

namespace list {
void run(Context& ctx, const cli::AuthListArgs& args);
}  // namespace list

namespace use_cmd {
void run(Context& ctx, const cli::AuthUseArgs& args);
}  // namespace use_cmd

namespace logout {
void run(Context& ctx, const cli::AuthLogoutArgs& args);
}  // namespace logout

namespace verify {
void run(Context& ctx, const cli::AuthVerifyArgs& args);
}  // namespace verify

}  // namespace tolv::commands::auth

namespace youtrack_client::json {
template <>
struct Record<tolv::commands::auth::login::Me> {
    static constexpr std::string_view name = "Me";
    static constexpr auto fields = std::make_tuple(field("login", &tolv::commands::auth::login::Me::login, kRequired),
                                                   field("fullName", &tolv::commands::auth::login::Me::full_name));
};
}  // namespace youtrack_client::json
