#include "commands/dispatch.hpp"

#include <fmt/format.h>

#include "commands/auth/auth.hpp"
#include "commands/config/config.hpp"
#include "commands/issue/issue.hpp"
#include "commands/list.hpp"
#include "commands/open.hpp"
#include "commands/project/project.hpp"
#include "commands/search.hpp"
#include "commands/version/version.hpp"
#include "commands/route.hpp"
#include "youtrack_client/error.hpp"

namespace tolv::commands {

void not_implemented(std::string_view command) {
    throw youtrack_client::Error(fmt::format("`tolv {}` is not implemented yet", command));
}

void dispatch(Context& ctx, const cli::Commands& commands) {
    using C = cli::Commands;
    route(
        commands,
        [&](const C::Auth& c) { auth::run(ctx, c.subcommand); },
        [&](const C::List& c) { list::run(ctx, c); },
        [&](const C::Board&) { not_implemented("board"); },
        [&](const C::Sprint&) { not_implemented("sprint"); },
        [&](const C::Issue& c) { issue::run(ctx, c.subcommand); },
        [&](const C::Config& c) { config::run(ctx, c.subcommand); },
        [&](const C::Work&) { not_implemented("work"); },
        [&](const C::User&) { not_implemented("user"); },
        [&](const C::Project& c) { project::run(ctx, c.subcommand); },
        [&](const C::Article&) { not_implemented("article"); },
        [&](const C::Open& c) { open::run(ctx, c); },
        [&](const C::Search& c) { search::run(ctx, c); },
        [&](const C::Completions&) { not_implemented("completions"); },
        [&](const C::Version& c) { version::run(ctx, c.subcommand); });
}

}  // namespace tolv::commands
