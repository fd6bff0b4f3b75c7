/*
 * Fetches one article and prints it either as JSON or as a text view. The text view has a title
 * line, then padded field lines where a missing project, parent or tags show "N/A". The content
 * follows, split into lines and cut to kPreviewLines unless full is set, with a note counting the
 * lines left out.
 */
#include "commands/article/article.hpp"

#include <fmt/format.h>

#include "youtrack_client/output.hpp"

namespace tolv::commands::article::inspect {

namespace api = youtrack_client::api;
using youtrack_client::models::Article;

namespace {

constexpr std::size_t kPreviewLines = 20;

// Lines end at a line feed, which goes with a carriage return right before it; a final line
// feed starts no further line.
std::vector<std::string_view> content_lines(std::string_view text) {
    // Example: "a\r\nb\n" gives "a" and "b". A carriage return not followed by a line feed stays
    // in its line, and empty text gives no lines.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string project_text(const Article& a) {
    if (!a.project) return "N/A";
    // A project without a name shows only its short name, never empty parentheses.
    if (a.project->name.empty()) return a.project->short_name;
    return fmt::format("{} ({})", a.project->name, a.project->short_name);
}

std::string parent_text(const Article& a) {
    if (!a.parent_article) return "N/A";
    std::string text = display_id(*a.parent_article);
    // The parent's summary is added in parentheses only when the service returned one.
    if (!a.parent_article->summary.empty()) text += fmt::format(" ({})", a.parent_article->summary);
    return text;
}

std::string tags_text(const Article& a) {
    if (a.tags.empty()) return "N/A";
    std::string text;
    for (const auto& tag : a.tags) {
        if (!text.empty()) text += ", ";
        text += tag.name;
    }
    return text;
}

}  // namespace

void print_field(Context& ctx, std::string_view label, std::string_view value) {
    // The colon is attached before padding, so it sits right after the word and every value starts
    // after 15 characters.
    ctx.line(fmt::format("  {:<12} {}", fmt::format("{}:", label), value.empty() ? std::string_view("N/A") : value));
}

void render(Context& ctx, const Article& article, bool full) {
    ctx.line(fmt::format("{}: {}", display_id(article), article.summary));
    ctx.line("");
    ctx.line("Fields:");
    print_field(ctx, "Project", project_text(article));
    print_field(ctx, "Parent", parent_text(article));
    print_field(ctx, "Updated", youtrack_client::output::format_millis(article.updated));
    print_field(ctx, "Created", youtrack_client::output::format_millis(article.created));
    print_field(ctx, "Tags", tags_text(article));
    print_field(ctx, "Internal ID", article.id);
    ctx.line("");
    ctx.line("Content:");
    if (article.content.empty()) {
        ctx.line("  (empty)");
        return;
    }
    const auto lines = content_lines(article.content);
    // Example: 25 lines without full show 20 lines, then "... (5 more lines, ...)".
    const std::size_t shown = full ? lines.size() : std::min(lines.size(), kPreviewLines);
    for (std::size_t i = 0; i < shown; ++i) ctx.line(fmt::format("  {}", lines[i]));
    if (shown < lines.size()) {
        ctx.line(fmt::format("  ... ({} more lines, pass --full or `tolv article pull` to read the rest)",
                             lines.size() - shown));
    }
}

void run(Context& ctx, const cli::ArticleInspectArgs& args) {
    auto& client = ctx.client();
    auto article = youtrack_client::with_context(fmt::format("inspect article {}", args.article_id),
                                                 [&] { return api::get_article(client, args.article_id); });
    // JSON output skips render entirely, so --full has no effect on it.
    if (args.json) {
        ctx.json(youtrack_client::json::to_value(article));
        return;
    }
    render(ctx, article, args.full);
}

}  // namespace tolv::commands::article::inspect
