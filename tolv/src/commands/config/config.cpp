#include "commands/config/config.hpp"

#include <optional>
#include <vector>

#include <fmt/format.h>

#include "commands/route.hpp"
#include "presentation/text.hpp"
#include "youtrack_client/error.hpp"
#include "youtrack_client/text.hpp"
#include "youtrack_config/store_lock.hpp"
#include "youtrack_config/yaml.hpp"

namespace tolv::commands::config {

void run(Context& ctx, const cli::ConfigCommands& commands) {
    using C = cli::ConfigCommands;
    // Every subcommand works on the active configuration; a store error ends it unchanged.
    ctx.config();
    route(
        commands, [&](const C::Set& a) { set::run(ctx, a); }, [&](const C::View&) { view::run(ctx); },
        [&](const C::Show&) { show::run(ctx); });
}

}  // namespace tolv::commands::config

namespace tolv::commands::config::set {

void run(Context& ctx, const cli::ConfigSetArgs& args) {
    if (ctx.dry_run()) {
        // The key is checked as for the change itself. No lock is taken: it would create the
        // configuration directory and the lock file, and nothing is written.
        youtrack_config::Config changed = ctx.config();
        changed.set_value(args.key, args.value);
        const auto& source = ctx.config_source();
        // A --config file is named by the line already; an instance file is named besides.
        const std::string written =
            source.instance_name() ? fmt::format(" (write {})", source.save_path(ctx.env()).string()) : std::string();
        ctx.report(ChangeReport()
                       .line(fmt::format("DRY-RUN: would set {} in {}{}", args.key, source.label(), written))
                       .shown_when_quiet());
        return;
    }
    // An instance file is read again under the store lock, so that a change another command
    // made since this run loaded it is kept; a --config file is the caller's own.
    std::optional<youtrack_config::StoreLock> lock;
    if (ctx.config_source().instance_name()) {
        lock.emplace(youtrack_config::app_dir(ctx.env()), lock_wait_notice(ctx.err()));
        ctx.reload_config();
    }
    // A copy is changed and saved: when either step fails, neither the file nor the
    // configuration of this run has changed.
    youtrack_config::Config changed = ctx.config();
    changed.set_value(args.key, args.value);
    changed.save_to(ctx.config_source(), ctx.env());
    ctx.config() = std::move(changed);
    // Quiet mode does not apply: the line is the result of the command.
    ctx.report(ChangeReport().line(fmt::format("Set {} in {}", args.key, ctx.config_source().label())).shown_when_quiet());
}

}  // namespace tolv::commands::config::set

namespace tolv::commands::config::view {

void run(Context& ctx) {
    const auto& config = ctx.config();
    const std::string token = presentation::masked_token(config.token.expose());
    std::vector<std::pair<std::string_view, std::string_view>> entries{{"url", config.url}, {"token", token}};
    if (!config.default_sprint.empty()) entries.emplace_back("default_sprint", config.default_sprint);
    if (!config.board_name.empty()) entries.emplace_back("board_name", config.board_name);
    const std::string text =
        youtrack_client::with_context("serialize config", [&] { return youtrack_config::yaml::write_mapping(entries); });
    // The YAML writer quotes and escapes control characters; this keeps any that slip through visible.
    ctx.out() << presentation::visible(text);
}

}  // namespace tolv::commands::config::view

namespace tolv::commands::config::show {

void run(Context& ctx) {
    const auto& config = ctx.config();
    ctx.line(fmt::format("YouTrack URL: {}", config.url));
    ctx.line(fmt::format("API Token: {}", presentation::masked_token(config.token.expose())));
    ctx.line(fmt::format("Default Board: {}", config.board_name));
    ctx.line(fmt::format("Default Sprint: {}", config.default_sprint));
}

}  // namespace tolv::commands::config::show
