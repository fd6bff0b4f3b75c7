#include "commands/issue/issue.hpp"

#include "commands/dispatch.hpp"
#include "commands/issue/apply.hpp"
#include "commands/issue/attachment/attachment.hpp"
#include "commands/issue/comment.hpp"
#include "commands/issue/create.hpp"
#include "commands/issue/daily_sync.hpp"
#include "commands/issue/delete.hpp"
#include "commands/issue/get_field.hpp"
#include "commands/issue/history.hpp"
#include "commands/issue/inspect.hpp"
#include "commands/issue/link.hpp"
#include "commands/issue/set_estimation.hpp"
#include "commands/issue/set_field.hpp"
#include "commands/issue/set_state.hpp"
#include "commands/issue/sprint.hpp"
#include "commands/issue/tag.hpp"
#include "commands/issue/update.hpp"
#include "commands/route.hpp"

namespace tolv::commands::issue {

void run(Context& ctx, const cli::IssueCommands& commands) {
    // One configuration for the whole command, loaded before any subcommand looks at its
    // arguments; each subcommand then builds its client from it.
    ctx.config();
    using C = cli::IssueCommands;
    route(
        commands,
        [&](const C::Create& a) { create::run(ctx, a); },
        [&](const C::Update& a) { update::run(ctx, a); },
        [&](const C::Delete& a) { delete_::run(ctx, a); },
        [&](const C::Comment& a) { comment::run(ctx, a); },
        [&](const C::Inspect& a) { inspect::run(ctx, a); },
        [&](const C::History& a) { history::run(ctx, a); },
        [&](const C::Sprint& a) { sprint::run(ctx, a.subcommand); },
        [&](const C::Tag& a) { tag::run(ctx, a.subcommand); },
        [&](const C::Link& a) { link::run_link(ctx, a, false); },
        [&](const C::Unlink& a) { link::run_link(ctx, a, true); },
        [&](const C::Attachment& a) { attachment::run(ctx, a.subcommand); },
        [&](const C::Apply& a) { apply::run(ctx, a); },
        [&](const C::GetField& a) { get_field::run(ctx, a); },
        [&](const C::SetField& a) { set_field::run(ctx, a); },
        [&](const C::SetState& a) { set_state::run(ctx, a); },
        [&](const C::SetEstimation& a) { set_estimation::run(ctx, a); },
        [&](const C::DailySync& a) { daily_sync::run(ctx, a); });
}

}  // namespace tolv::commands::issue
