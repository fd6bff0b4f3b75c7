#include "commands/dispatch.hpp"

#include "commands/article/article.hpp"
#include "commands/auth/auth.hpp"
#include "commands/board/board.hpp"
#include "commands/completions.hpp"
#include "commands/config/config.hpp"
#include "commands/issue/issue.hpp"
#include "commands/list.hpp"
#include "commands/open.hpp"
#include "commands/project/project.hpp"
#include "commands/search.hpp"
#include "commands/version/version.hpp"
#include "commands/route.hpp"
#include "commands/sprint/sprint.hpp"
#include "commands/user/user.hpp"
#include "commands/work/work.hpp"

namespace tolv::commands {

void dispatch(Context& ctx, const cli::Commands& commands) {
    using C = cli::Commands;
    route(
        commands,
        [&](const C::Auth& c) { auth::run(ctx, c.subcommand); },
        [&](const C::List& c) { list::run(ctx, c); },
        [&](const C::Board& c) { board::run(ctx, c.subcommand); },
        [&](const C::Sprint& c) { sprint::run(ctx, c.subcommand); },
        [&](const C::Issue& c) { issue::run(ctx, c.subcommand); },
        [&](const C::Config& c) { config::run(ctx, c.subcommand); },
        [&](const C::Work& c) { work::run(ctx, c.subcommand); },
        [&](const C::User& c) { user::run(ctx, c.subcommand); },
        [&](const C::Project& c) { project::run(ctx, c.subcommand); },
        [&](const C::Article& c) { article::run(ctx, c.subcommand); },
        [&](const C::Open& c) { open::run(ctx, c); },
        [&](const C::Search& c) { search::run(ctx, c); },
        [&](const C::Completions& c) { completions::run(ctx, c); },
        [&](const C::Version& c) { version::run(ctx, c.subcommand); });
}

}  // namespace tolv::commands
