#include "commands/article/article.hpp"

#include "commands/article/create.hpp"
#include "commands/article/delete.hpp"
#include "commands/article/inspect.hpp"
#include "commands/article/list.hpp"
#include "commands/article/pull.hpp"
#include "commands/article/push.hpp"
#include "commands/route.hpp"

namespace tolv::commands::article {

void run(Context& ctx, const cli::ArticleCommands& commands) {
    using C = cli::ArticleCommands;
    ctx.config();
    route(
        commands, [&](const C::List& a) { list::run(ctx, a); }, [&](const C::Inspect& a) { inspect::run(ctx, a); },
        [&](const C::Pull& a) { pull::run(ctx, a); }, [&](const C::Push& a) { push::run(ctx, a); },
        [&](const C::Create& a) { create::run(ctx, a); }, [&](const C::Delete& a) { delete_::run(ctx, a); });
}

}  // namespace tolv::commands::article
