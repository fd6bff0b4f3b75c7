/*
 * Creates a knowledge-base article from a local Markdown file and points the file at it. run
 * splits off front matter when the trimmed text starts with "---". It then settles project, parent
 * and summary from the options first, then from the front matter, and for the summary last from
 * the body's first heading; a dry run stops there. Otherwise run posts the article and rewrites
 * the file with the new article's front matter over the same body. It does so only once the answer
 * names the project and title asked for.
 */
#include "commands/article/article.hpp"

#include <fmt/format.h>

#include "youtrack_client/articles.hpp"
#include "youtrack_client/text.hpp"

namespace tolv::commands::article::create {

namespace api = youtrack_client::api;
using youtrack_client::Error;
using youtrack_client::trim_unicode;
using youtrack_client::with_context;

namespace {

constexpr std::size_t kHeadingSearchLines = 50;

bool is_blank(std::string_view text) { return trim_unicode(text).empty(); }

// The first "# Title" line among the first lines of the body (leading blanks allowed).
std::optional<std::string> first_heading(std::string_view body) {
    // Stops after 50 lines or when the body runs out; an empty body yields no heading.
    for (std::size_t n = 0; n < kHeadingSearchLines && !body.empty(); ++n) {
        const std::size_t end = body.find('\n');
        std::string_view line = body.substr(0, end);
        // A CR is cut only before a newline, so CRLF lines compare like LF lines.
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        std::string_view start = line;
        // Skips leading Unicode whitespace one code point at a time; a byte that does not decode
        // ends the skip.
        while (!start.empty()) {
            auto cp = youtrack_client::decode_utf8(start);
            if (!cp || !youtrack_client::is_unicode_whitespace(cp->value)) break;
            start.remove_prefix(cp->length);
        }
        // Only a single '#' followed by a space counts: "## Part" and "#Title" do not match, while
        // "  # Intro " gives "Intro".
        if (start.starts_with("# ")) {
            std::string_view title = trim_unicode(start.substr(2));
            if (!title.empty()) return std::string(title);
        }
        // A last line without a newline ends the search.
        if (end == std::string_view::npos) break;
        body.remove_prefix(end + 1);
    }
    return std::nullopt;
}

}  // namespace

std::string resolve_project(const cli::ArticleCreateArgs& args,
                            const std::optional<frontmatter::ArticleFrontmatter>& frontmatter) {
    // An empty --project falls through to the front matter rather than being sent.
    if (args.project && !args.project->empty()) return *args.project;
    if (frontmatter && !frontmatter->project.empty()) return frontmatter->project;
    throw Error("project short name is required: pass --project or set `project:` in the file's frontmatter");
}

std::optional<std::string> resolve_parent(const cli::ArticleCreateArgs& args,
                                          const std::optional<frontmatter::ArticleFrontmatter>& frontmatter) {
    if (args.parent && !args.parent->empty()) return *args.parent;
    if (frontmatter && !frontmatter->parent.empty()) return frontmatter->parent;
    return std::nullopt;
}

std::string resolve_summary(const cli::ArticleCreateArgs& args,
                            const std::optional<frontmatter::ArticleFrontmatter>& frontmatter, std::string_view body) {
    // The option is returned as given, untrimmed; a whitespace-only one is treated as absent.
    if (args.summary && !is_blank(*args.summary)) return *args.summary;
    if (frontmatter && !is_blank(frontmatter->summary)) return frontmatter->summary;
    if (auto heading = first_heading(body)) return *heading;
    throw Error(
        "article summary is required: pass --summary, set `summary:` in the file's frontmatter, or start the body "
        "with a `# Heading` line");
}

void run(Context& ctx, const cli::ArticleCreateArgs& args) {
    auto& client = ctx.client();
    const std::string shown = args.file.string();
    const std::string text = read_file(args.file);

    std::optional<frontmatter::ArticleFrontmatter> existing;
    std::string body;
    if (trim_unicode(text).starts_with("---")) {
        auto file =
            with_context(fmt::format("parse frontmatter in {}", shown), [&] { return frontmatter::read(text); });
        existing = std::move(file.frontmatter);
        body = std::move(file.body);
    } else {
        body = text;
    }
    // The project is settled first, so a file lacking both a project and a summary reports the
    // missing project.
    const std::string project = resolve_project(args, existing);
    const std::optional<std::string> parent = resolve_parent(args, existing);
    const std::string summary = resolve_summary(args, existing, body);

    // A dry run still reads the file and resolves the values, so the same errors show, but nothing
    // is sent and the file is not touched.
    if (ctx.dry_run()) {
        ctx.report(ChangeReport().line(
            fmt::format("DRY-RUN: would POST /api/articles for project '{}' with summary '{}'", project, summary)));
        return;
    }
    // The client takes only an answer with the new article's `id` and `idReadable` as the creation's
    // confirmation.
    const auto answer = with_context("create article", [&] {
        return api::create_article(client, project, summary, body,
                                   parent ? std::optional<std::string_view>(*parent) : std::nullopt);
    });
    const auto& created = answer.article;
    // Whatever front matter the file had is replaced by the new article's; the body stays. Only
    // the article just made may take the file over: one of another project or title would be
    // overwritten by the next push.
    rewrite_after_change(
        args.file, text,
        [&] {
            // This runs inside rewrite_after_change, so a mismatch here, or a refusal from
            // frontmatter_from_answer, is reported as a created article whose file could not be
            // rewritten, with the pull hint.
            if (!created.project || created.project->short_name != project)
                throw Error(fmt::format("the server's answer names an article of project '{}', not '{}'",
                                        created.project ? created.project->short_name : std::string(), project));
            // Checked only when the answer carries a summary, and on trimmed text: "Intro "
            // matches "Intro".
            if (answer.carries_summary && trim_unicode(created.summary) != trim_unicode(summary))
                throw Error(fmt::format("the server's answer names an article titled '{}', not '{}'", created.summary,
                                        summary));
            return frontmatter::write(frontmatter_from_answer(answer), body);
        },
        fmt::format("article {} was created", created.id_readable),
        fmt::format("pull it with `tolv article pull {}` instead of creating it again", created.id_readable));
    // The JSON record gives the resolved project, which the check above has matched against the
    // answer's.
    ctx.report(ChangeReport(args.json)
                   .json({{"action", "article_create"},
                          {"id", created.id},
                          {"id_readable", created.id_readable},
                          {"summary", created.summary},
                          {"project", project},
                          {"file", shown},
                          {"ok", true}})
                   .line(fmt::format("Created article {}: {} (frontmatter written back to {})",
                                     display_id(created), created.summary, shown)));
}

}  // namespace tolv::commands::article::create
