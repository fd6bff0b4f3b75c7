#pragma once
#include "cli/article.hpp"
#include "commands/context.hpp"

namespace tolv::commands::article::delete_ {

// Deletes one article after a confirmation (skipped with --yes; never asked in dry-run mode).
void run(Context& ctx, const cli::ArticleDeleteArgs& args);

}  // namespace tolv::commands::article::delete_
