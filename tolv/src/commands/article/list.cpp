/*
 * Passes the project, query and top arguments to the service's article search and prints the
 * result as JSON or as a table. The table shows display ids, summary, project short name, parent
 * display id and the formatted update time.
 */
#include "commands/article/article.hpp"

#include <ostream>

#include "presentation/table.hpp"
#include "youtrack_client/articles.hpp"
#include "youtrack_client/output.hpp"

namespace tolv::commands::article::list {

namespace api = youtrack_client::api;

void run(Context& ctx, const cli::ArticleListArgs& args) {
    auto& client = ctx.client();
    auto articles = youtrack_client::with_context("list articles", [&] {
        return api::list_articles(client, args.project, args.query, args.top);
    });
    if (args.json) {
        ctx.json(youtrack_client::json::to_value(articles));
        return;
    }
    // JSON mode has already returned, so this message appears only in text output.
    if (articles.empty()) {
        ctx.line("No articles.");
        return;
    }
    presentation::Table table({"ID", "SUMMARY", "PROJECT", "PARENT", "UPDATED"});
    for (const auto& a : articles) {
        // A missing project or parent becomes an empty cell here, not the "N/A" that inspect
        // shows.
        table.add_row({display_id(a), a.summary, a.project ? a.project->short_name : std::string(),
                       a.parent_article ? display_id(*a.parent_article) : std::string(),
                       youtrack_client::output::format_millis(a.updated)});
    }
    table.write(ctx.out(), ctx.terminal_width());
    ctx.out() << "\n";
}

}  // namespace tolv::commands::article::list
