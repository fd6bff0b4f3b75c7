/*
 * Deletes one article by id. A dry run only reports the request it would send. Otherwise the user
 * must confirm unless --yes was given, then the deletion runs under a context label and a success
 * line is reported.
 */
#include "commands/article/article.hpp"

#include <fmt/format.h>

#include "commands/confirm.hpp"
#include "youtrack_client/articles.hpp"

namespace tolv::commands::article::delete_ {

void run(Context& ctx, const cli::ArticleDeleteArgs& args) {
    auto& client = ctx.client();
    const std::string& id = args.article_id;
    // The dry run returns before the confirmation step, so no question is asked and no request is
    // sent.
    if (ctx.dry_run()) {
        ctx.report(ChangeReport().line(fmt::format("DRY-RUN: would DELETE /api/articles/{}", id)));
        return;
    }
    if (!args.yes && !confirm_destructive(ctx, fmt::format("Delete article {}? [y/N] ", id))) {
        // The answer to a question that was asked in quiet mode too.
        ctx.report(ChangeReport().line("Aborted.").shown_when_quiet());
        return;
    }
    youtrack_client::with_context(fmt::format("delete article {}", id),
                                  [&] { youtrack_client::api::delete_article(client, id); });
    ctx.report(ChangeReport().line(fmt::format("Deleted article {}.", id)));
}

}  // namespace tolv::commands::article::delete_
