#include "commands/article/delete.hpp"

#include <fmt/format.h>

#include "commands/confirm.hpp"
#include "youtrack_client/articles.hpp"

namespace tolv::commands::article::delete_ {

void run(Context& ctx, const cli::ArticleDeleteArgs& args) {
    auto& client = ctx.client();
    const std::string& id = args.article_id;
    if (ctx.dry_run()) {
        ctx.status(fmt::format("DRY-RUN: would DELETE /api/articles/{}", id));
        return;
    }
    if (!args.yes && !confirm_destructive(ctx, fmt::format("Delete article {}? [y/N] ", id))) {
        ctx.line("Aborted.");
        return;
    }
    youtrack_client::with_context(fmt::format("delete article {}", id),
                                  [&] { youtrack_client::api::delete_article(client, id); });
    ctx.status(fmt::format("Deleted article {}.", id));
}

}  // namespace tolv::commands::article::delete_
