#pragma once
#include "cli/article.hpp"
#include "commands/context.hpp"

namespace tolv::commands::article::list {

// Searches the knowledge base and prints a table, or the records as JSON.
void run(Context& ctx, const cli::ArticleListArgs& args);

}  // namespace tolv::commands::article::list
