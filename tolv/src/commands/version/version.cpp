/*
 * Routes the version subcommands and answers `version check`: `show` (or no subcommand) prints the
 * banner, `update` is handed to update::run, and `check` compares the registry's build date for
 * this platform's asset with the running build stamp.
 */
#include "commands/version/version.hpp"

#include <fmt/format.h>

#include "commands/route.hpp"

namespace tolv::commands::version {

void show(Context& ctx) { ctx.line(fmt::format("tolv {}", banner())); }

void run(Context& ctx, const std::optional<cli::VersionCommands>& commands) {
    if (!commands) return show(ctx);
    using C = cli::VersionCommands;
    route(
        *commands, [&](const C::Show&) { show(ctx); }, [&](const C::Check&) { check::run(ctx); },
        [&](const C::Update& a) { update::run(ctx, a); });
}

}  // namespace tolv::commands::version

namespace tolv::commands::version::check {

void run(Context& ctx) {
    const std::string base = builtin_base_url();
    const std::string url = build_download_url(base, asset_name(base));
    // Unlike the update's freshness probe, a request that cannot be sent is not caught here: its
    // error ends the command.
    const RemoteFreshness freshness = fetch_remote_freshness(url, &ctx.env());
    // An absent remote stamp means the two dates could not be compared, not that the build is
    // missing.
    if (!freshness.remote_stamp) {
        ctx.line(fmt::format("Could not determine remote build date from {} (running: {}).", url, freshness.local_stamp));
    } else if (freshness.remote_is_newer) {
        ctx.line(fmt::format("Newer build available: {} (running: {})", *freshness.remote_stamp, freshness.local_stamp));
        ctx.line("Run `tolv version update` to install.");
    } else {
        ctx.line(fmt::format("Up to date (running: {}, remote: {}).", freshness.local_stamp, *freshness.remote_stamp));
    }
}

}  // namespace tolv::commands::version::check
