#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "cli/article.hpp"
#include "commands/article/frontmatter.hpp"
#include "commands/context.hpp"

namespace tolv::commands::article::create {

// Creates an article from a Markdown file (with or without front matter) and writes the new
// article's front matter into the file, so that it can be pushed afterwards.
void run(Context& ctx, const cli::ArticleCreateArgs& args);

// --project when not empty, else the front matter's project; else an error.
std::string resolve_project(const cli::ArticleCreateArgs& args,
                            const std::optional<frontmatter::ArticleFrontmatter>& frontmatter);
// --parent when not empty, else the front matter's parent, else none.
std::optional<std::string> resolve_parent(const cli::ArticleCreateArgs& args,
                                          const std::optional<frontmatter::ArticleFrontmatter>& frontmatter);
// --summary when not blank, else the front matter's summary when not blank, else the first
// "# " heading in the first 50 lines of the body; else an error.
std::string resolve_summary(const cli::ArticleCreateArgs& args,
                            const std::optional<frontmatter::ArticleFrontmatter>& frontmatter, std::string_view body);

}  // namespace tolv::commands::article::create
