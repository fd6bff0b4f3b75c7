#pragma once
// The article commands: knowledge-base articles listed, shown, and kept in local Markdown files
// with front matter (frontmatter.hpp) that are pulled, pushed and created.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cli/article.hpp"
#include "commands/article/frontmatter.hpp"
#include "commands/context.hpp"
#include "youtrack_client/articles.hpp"

namespace tolv::commands::article {

// Loads the configuration once, then runs the chosen subcommand.
void run(Context& ctx, const cli::ArticleCommands& commands);

// What the subcommands share.

// The readable id when the article has one, else the internal id.
std::string display_id(const youtrack_client::models::Article& article);
std::string display_id(const youtrack_client::models::ArticleRef& article);

// The whole article file as UTF-8 text, less one leading byte-order mark (which Windows
// editors write); fails with "read {path}".
std::string read_file(const std::filesystem::path& path);

// The article `id` as a local file is written from or compared with. Only an answer that is that
// article will do: its internal id exactly, or its readable id in any ASCII case (the service
// takes "kb-a-7" for "KB-A-7"), no error object, with a non-blank `id`, its `summary` text and
// its `updated` time. Else "the server's answer for article {id} names another article ({});
// {left_alone}" (or "names no article"), or "… is an error object; {left_alone}", "… carries no
// `summary` text; …", "… carries no `updated` time; …", "… carries no `id`; …".
youtrack_client::models::Article fetch_snapshot(youtrack_client::api::Client& client, std::string_view id,
                                                std::string_view left_alone);

// The front matter of the article that answered a push or a creation, held to what a pulled
// file is written from: a missing `summary` would be pushed back as an empty title, a missing
// `updated` would make the next push look stale. Else "the server's answer is an error object"
// (or "carries no `summary` text", "carries no `updated` time", "carries no `id`").
frontmatter::ArticleFrontmatter frontmatter_from_answer(const youtrack_client::api::ArticleAnswer& answer);

// Rewrites the file with what `make_text` builds, once the service has changed, through a
// temporary file and a rename that keeps its permissions, so that a failure leaves the old file
// whole. Edits saved while the command talked to the service are never overwritten. A failure
// says what the service holds now and how to bring the file in line: "{changed}, but {path} could
// not be rewritten: {why}; {recovery}".
void rewrite_after_change(const std::filesystem::path& path, std::string_view read_text_at_start,
                          const std::function<std::string()>& make_text, std::string_view changed,
                          std::string_view recovery);

namespace list {
// Searches the knowledge base and prints a table, or the records as JSON.
void run(Context& ctx, const cli::ArticleListArgs& args);
}  // namespace list

namespace inspect {
// Shows one article's metadata and the start of its content, or the record as JSON.
void run(Context& ctx, const cli::ArticleInspectArgs& args);
// The text view: title line, the field lines, then the content (the first 20 lines unless
// `full`).
void render(Context& ctx, const youtrack_client::models::Article& article, bool full);
// "  Label:      value", the label padded to 12 characters; an empty value shows "N/A".
void print_field(Context& ctx, std::string_view label, std::string_view value);
}  // namespace inspect

namespace pull {
// Downloads one article into a Markdown file with its front matter.
void run(Context& ctx, const cli::ArticlePullArgs& args);
// "<display id>.md" in the current directory. The name comes from the service, so it must be
// one plain file name: anything that could lead elsewhere ("..", "a/b", "", ...) is refused.
std::filesystem::path default_out_path(const youtrack_client::models::Article& article);
}  // namespace pull

namespace push {
// Sends the edited title and body of an article file back to the service and rewrites the
// file's front matter from the answer. Refuses when the service has a newer version than
// the file recorded, unless --ignore-stale. A dry run makes the same look-up and decision.
void run(Context& ctx, const cli::ArticlePushArgs& args);
}  // namespace push

namespace create {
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
}  // namespace create

namespace delete_ {
// Deletes one article after a confirmation (skipped with --yes; never asked in dry-run mode).
void run(Context& ctx, const cli::ArticleDeleteArgs& args);
}  // namespace delete_

}  // namespace tolv::commands::article
