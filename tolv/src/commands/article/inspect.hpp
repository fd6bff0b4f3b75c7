#pragma once
#include <string_view>

#include "cli/article.hpp"
#include "commands/context.hpp"
#include "youtrack_client/articles.hpp"

namespace tolv::commands::article::inspect {

// Shows one article's metadata and the start of its content, or the record as JSON.
void run(Context& ctx, const cli::ArticleInspectArgs& args);

// The text view: title line, the field lines, then the content (the first 20 lines unless
// `full`).
void render(Context& ctx, const youtrack_client::models::Article& article, bool full);

// "  Label:      value", the label padded to 12 characters; an empty value shows "N/A".
void print_field(Context& ctx, std::string_view label, std::string_view value);

}  // namespace tolv::commands::article::inspect
