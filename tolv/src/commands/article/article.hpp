#pragma once
// `tolv article ...`: knowledge-base articles, listed and inspected on the service, and
// pulled to, pushed from and created out of local Markdown files.
#include "cli/article.hpp"
#include "commands/context.hpp"

namespace tolv::commands::article {

// Loads the configuration once, then runs the chosen subcommand.
void run(Context& ctx, const cli::ArticleCommands& commands);

}  // namespace tolv::commands::article
