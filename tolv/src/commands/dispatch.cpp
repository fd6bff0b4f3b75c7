#include "commands/dispatch.hpp"

#include <fmt/format.h>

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

namespace {

// Whether a failure already says what became of a change: that it may or may not have been
// made, or what the server holds now.
bool tells_of_the_change(std::exception_ptr error) {
    while (error) {
        try {
            std::rethrow_exception(error);
        } catch (const ChangeOutcomeTold&) {
            return true;
        } catch (const youtrack_client::Error& e) {
            if (e.message().find(youtrack_client::client::MAY_NOT_HAVE_BEEN_MADE) != std::string::npos ||
                e.message().find(youtrack_client::client::MAY_HAVE_BEEN_MADE) != std::string::npos)
                return true;
            error = e.cause();
        } catch (...) {
            return false;
        }
    }
    return false;
}

void route_command(Context& ctx, const cli::Commands& commands) {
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

}  // namespace

void dispatch(Context& ctx, const cli::Commands& commands) {
    try {
        route_command(ctx, commands);
    } catch (const youtrack_client::Error&) {
        // The server answered the last change, and the command failed after it (its answer
        // could not be read, or a later step failed): what the server holds now is unknown, and
        // running the command again may make the change twice.
        const auto* change = ctx.answered_change();
        if (change == nullptr || tells_of_the_change(std::current_exception())) throw;
        youtrack_client::rethrow_with_context(
            fmt::format("the server answered {} {} with {}, and then the command failed; {}: look before trying again",
                        change->method, change->url, change->status, youtrack_client::client::MAY_NOT_HAVE_BEEN_MADE));
    }
}

}  // namespace tolv::commands
