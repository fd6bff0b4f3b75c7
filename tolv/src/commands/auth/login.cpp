#include "commands/auth/auth.hpp"

#include <optional>
#include <ostream>

#include <fmt/format.h>

#include "youtrack_client/http.hpp"
#include "youtrack_client/json_read.hpp"
#include "youtrack_client/text.hpp"
#include "youtrack_client/users.hpp"
#include "youtrack_config/instances.hpp"
#include "youtrack_config/store_lock.hpp"

namespace tolv::commands::auth::login {

using youtrack_client::Error;
using youtrack_client::trim_unicode;

namespace {

std::string display_name(const Me& me) {
    if (me.full_name && !me.full_name->empty()) return fmt::format("{} ({})", me.login, *me.full_name);
    return me.login;
}

// The instance name given with --instance or TOLVANE_INSTANCE, trimmed; empty when none is.
std::string_view given_instance_name(const std::optional<std::string>& instance) {
    return instance ? trim_unicode(*instance) : std::string_view();
}

}  // namespace

std::string normalize_base_url(std::string_view text) {
    std::string_view s = trim_unicode(text);
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return std::string(s);
}

Me verify_token(const std::string& base_url, const std::string& token, const youtrack_client::Env& env) {
    const std::string url = base_url + "/api/users/me?fields=login,fullName";
    youtrack_client::http::Request request;
    request.url = url;
    request.headers = {"Authorization: Bearer " + token, "Accept: application/json"};
    request.env = &env;
    // An answer from another origin proves nothing about the token for this one.
    request.cross_origin_redirects = false;
    const auto response = youtrack_client::with_context(fmt::format("GET {}", url),
                                                        [&] { return youtrack_client::http::send(request); });
    if (response.refused_redirect)
        throw Error(fmt::format("the token check was redirected to {}, another origin than {}; not saved",
                                *response.refused_redirect, base_url));
    const long status = response.status;
    if (youtrack_client::http::refuses_credentials(status))
        throw Error(fmt::format("token rejected by {} (HTTP {}); not saved", base_url,
                                youtrack_client::http::status_text(status)));
    if (youtrack_client::http::classify_status(status) == youtrack_client::http::StatusClass::Success) {
        return youtrack_client::with_context(fmt::format("parse {} response", url), [&] {
            if (response.body_error) throw Error(*response.body_error);
            Me me = youtrack_client::json::decode<Me>(response.body);
            youtrack_client::api::check_user_answer(response.url, response.body);
            return me;
        });
    }
    const std::string body = response.body_error ? std::string() : youtrack_client::utf8_lossy(response.body);
    throw Error(fmt::format("unexpected response from {} (HTTP {}): {}", base_url,
                            youtrack_client::http::status_text(status), body));
}

LoginTarget prepare_target(const std::optional<std::filesystem::path>& config, const std::optional<std::string>& instance,
                           const std::string& base_url, const youtrack_client::Env& env, bool take_lock,
                           const youtrack_config::LockWaitNotice& on_lock_wait) {
    using youtrack_config::Config;
    using youtrack_config::ConfigSource;
    if (config) return LoginTarget{Config::load_or_default(*config), ConfigSource::file(*config), false};

    const auto store = youtrack_config::instances::Instances::on_disk(env);
    // A given name has met the instance-name rule in `run`; a derived one meets it in the derivation.
    std::string name(given_instance_name(instance));
    if (name.empty()) {
        name = youtrack_client::with_context(
            "could not derive instance name from --base-url; pass --instance <name> explicitly",
            [&] { return youtrack_config::instances::derive_instance_from_url(base_url); });
    }
    // Held until `run` has written everything: the instance file and the pointer are read
    // again under it, so a change made by another command meanwhile is kept.
    std::optional<youtrack_config::StoreLock> lock;
    if (take_lock) lock.emplace(store.app_dir(), on_lock_wait);
    Config loaded = Config::load_or_default(store.instance_path(name));
    // With no default yet this instance becomes it. The pointer itself is written by `run`
    // after the instance file is saved, so that it never names an instance without a file.
    const bool became_default = !store.read_default_pointer();
    return LoginTarget{std::move(loaded), ConfigSource::instance(name), became_default, std::move(lock)};
}

void run(Context& ctx, const cli::AuthLoginArgs& args) {
    // A name given for the instance meets the rule before the token is asked for, default or
    // not: `auth use` and `auth logout` refuse other names, so their files could never be
    // removed, and on Windows, whose file names ignore case, "FAKE" would replace the file of
    // instance "fake".
    if (!ctx.config_path()) {
        const std::string_view given = given_instance_name(ctx.instance_name());
        if (!given.empty()) youtrack_config::instances::validate_instance_name(given);
    }
    const std::string base_url = normalize_base_url(args.base_url);
    std::string answer = youtrack_client::with_context("read token from stdin", [&] { return ctx.read_secret("API token: "); });
    // A token piped from a file that a Windows editor saved starts with a byte-order mark.
    youtrack_config::SecretString token(trim_unicode(without_byte_order_mark(answer)));
    youtrack_config::wipe_string(answer);
    if (token.empty()) throw Error("token is empty");
    // A server may echo the token it refuses ("token perm:… is not valid"): never shown.
    ctx.hide(token.expose());

    const Me me = verify_token(base_url, std::string(token.expose()), ctx.env());
    // A dry run reads what a login would read, so that it fails where the login would, but
    // takes no lock: that would create the configuration directory and the lock file.
    const bool dry_run = ctx.dry_run();
    LoginTarget target =
        prepare_target(ctx.config_path(), ctx.instance_name(), base_url, ctx.env(), !dry_run, lock_wait_notice(ctx.err()));
    const std::string* instance_name = target.source.instance_name();
    const bool sets_default = target.became_default && instance_name;

    // Quiet mode does not apply: these lines are the result of logging in.
    ChangeReport report;
    report.shown_when_quiet();
    report.line(fmt::format("Authenticated as {} on {}", display_name(me), base_url));
    if (dry_run) {
        // A --config file is named by the line already; an instance file is named besides.
        const std::string written =
            instance_name ? fmt::format(" (write {})", target.source.save_path(ctx.env()).string()) : std::string();
        report.line(fmt::format("DRY-RUN: would save credentials to {}{}", target.source.label(), written));
        if (sets_default)
            report.line(fmt::format("DRY-RUN: would set default instance to '{}' (write {})", *instance_name,
                                    ctx.instances().default_pointer_path().string()));
        ctx.report(report);
        return;
    }
    target.config.url = base_url;
    target.config.token = std::move(token);
    target.config.save_to(target.source, ctx.env());
    if (sets_default) ctx.instances().write_default_pointer(*instance_name);
    report.line(fmt::format("Saved credentials to {}", target.source.label()));
    if (sets_default) report.line(fmt::format("Set default instance to '{}'", *instance_name));
    ctx.report(report);
}

}  // namespace tolv::commands::auth::login
