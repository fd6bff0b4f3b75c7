/*
 * Hands each attachment subcommand (list, add, get, remove) to the run function of the same name.
 */
#include "commands/issue/attachment/attachment.hpp"

#include "commands/route.hpp"

namespace tolv::commands::issue::attachment {

void run(Context& ctx, const cli::IssueAttachmentCommands& command) {
    using C = cli::IssueAttachmentCommands;
    route(
        command, [&](const C::List& a) { list::run(ctx, a); }, [&](const C::Add& a) { add::run(ctx, a); },
        [&](const C::Get& a) { get::run(ctx, a); }, [&](const C::Remove& a) { remove::run(ctx, a); });
}

}  // namespace tolv::commands::issue::attachment
