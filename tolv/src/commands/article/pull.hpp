#pragma once
#include <filesystem>
#include <string>

#include "cli/article.hpp"
#include "commands/context.hpp"
#include "youtrack_client/articles.hpp"

namespace tolv::commands::article::pull {

// Downloads one article into a Markdown file with its front matter.
void run(Context& ctx, const cli::ArticlePullArgs& args);

// The readable id when the article has one, else the internal id.
std::string display_id(const youtrack_client::models::Article& article);
std::string display_id(const youtrack_client::models::ArticleRef& article);

// "<display id>.md" in the current directory. The name comes from the service, so it must be
// one plain file name: anything that could lead elsewhere ("..", "a/b", "", ...) is refused.
std::filesystem::path default_out_path(const youtrack_client::models::Article& article);

}  // namespace tolv::commands::article::pull
