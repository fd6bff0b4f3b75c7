/*
 * Dispatches `issue sprint` to the show or set runner, depending on which subcommand the parsed
 * arguments hold.
 */
#include "commands/issue/sprint.hpp"

#include "commands/route.hpp"

namespace tolv::commands::issue::sprint {

void run(Context& ctx, const cli::IssueSprintCommands& commands) {
    using C = cli::IssueSprintCommands;
    route(
        commands, [&](const C::Show& a) { sprint_show::run(ctx, a); }, [&](const C::Set& a) { sprint_set::run(ctx, a); });
}

}  // namespace tolv::commands::issue::sprint
