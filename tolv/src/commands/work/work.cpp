/*
 * Sends the parsed work subcommand to the run function of add, check, list or delete, through one
 * handler per subcommand type.
 */
#include "commands/work/work.hpp"

#include "commands/route.hpp"

namespace tolv::commands::work {

void run(Context& ctx, const cli::WorkCommands& commands) {
    using C = cli::WorkCommands;
    route(
        commands,
        [&](const C::Add& a) { add::run(ctx, a); },
        [&](const C::Check& a) { check::run(ctx, a); },
        [&](const C::List& a) { list::run(ctx, a); },
        [&](const C::Delete& a) { delete_::run(ctx, a); });
}

}  // namespace tolv::commands::work
