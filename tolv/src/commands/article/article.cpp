#include "commands/article/article.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "commands/io.hpp"
#include "commands/route.hpp"
#include "youtrack_client/text.hpp"
#include "youtrack_config/files.hpp"

namespace tolv::commands::article {

using youtrack_client::Error;
using youtrack_client::with_context;

namespace {

// Articles are far smaller; the bound only keeps a wrong path (a device, a huge log) from
// exhausting memory.
constexpr std::size_t kMaxArticleFile = 64 * 1024 * 1024;

std::string read_text(const std::filesystem::path& path) {
    std::string text = youtrack_config::read_text_file(path, kMaxArticleFile);
    text.erase(0, text.size() - without_byte_order_mark(text).size());
    return text;
}

}  // namespace

void run(Context& ctx, const cli::ArticleCommands& commands) {
    using C = cli::ArticleCommands;
    ctx.config();
    route(
        commands, [&](const C::List& a) { list::run(ctx, a); }, [&](const C::Inspect& a) { inspect::run(ctx, a); },
        [&](const C::Pull& a) { pull::run(ctx, a); }, [&](const C::Push& a) { push::run(ctx, a); },
        [&](const C::Create& a) { create::run(ctx, a); }, [&](const C::Delete& a) { delete_::run(ctx, a); });
}

std::string display_id(const youtrack_client::models::Article& article) {
    return article.id_readable.empty() ? article.id : article.id_readable;
}

std::string display_id(const youtrack_client::models::ArticleRef& article) {
    return article.id_readable.empty() ? article.id : article.id_readable;
}

std::string read_file(const std::filesystem::path& path) {
    return with_context(fmt::format("read {}", path.string()), [&] { return read_text(path); });
}

namespace {

// What keeps an answer from being what a local file is written from, or compared with: an
// error object says nothing of the article whatever else it carries, a missing `summary` would
// be pushed back as an empty title, a missing `updated` would make the next push look stale,
// and a blank `id` leaves the file nowhere to push to.
std::optional<std::string_view> why_no_file_source(const youtrack_client::api::ArticleAnswer& answer) {
    if (answer.error_object) return "is an error object";
    if (!answer.carries_summary) return "carries no `summary` text";
    if (!answer.carries_updated) return "carries no `updated` time";
    if (youtrack_client::trim_unicode(answer.article.id).empty()) return "carries no `id`";
    return std::nullopt;
}

}  // namespace

youtrack_client::models::Article fetch_snapshot(youtrack_client::api::Client& client, std::string_view id,
                                                std::string_view left_alone) {
    auto answer = youtrack_client::api::get_article_answer(client, id);
    const auto& article = answer.article;
    if (!answer.error_object &&
        (id.empty() || (article.id != id && !youtrack_client::equal_ignoring_ascii_case(article.id_readable, id)))) {
        const std::string other = display_id(article);
        throw Error(fmt::format("the server's answer for article {} names {}; {}", id,
                                other.empty() ? "no article" : fmt::format("another article ({})", other), left_alone));
    }
    if (const auto why = why_no_file_source(answer))
        throw Error(fmt::format("the server's answer for article {} {}; {}", id, *why, left_alone));
    return std::move(answer.article);
}

frontmatter::ArticleFrontmatter frontmatter_from_answer(const youtrack_client::api::ArticleAnswer& answer) {
    if (const auto why = why_no_file_source(answer)) throw Error(fmt::format("the server's answer {}", *why));
    return frontmatter::ArticleFrontmatter::from_article(answer.article);
}

void rewrite_after_change(const std::filesystem::path& path, std::string_view read_text_at_start,
                          const std::function<std::string()>& make_text, std::string_view changed,
                          std::string_view recovery) {
    try {
        const std::string text = make_text();
        if (read_text(path) != read_text_at_start) {
            throw Error("the file changed while tolv was working on it; it was left as it is");
        }
        youtrack_config::write_file_atomic(path, text);
    } catch (const std::exception&) {
        // The service has changed already: the error leads with that, so that nobody repeats the
        // change to mend the file.
        throw ChangeOutcomeTold(fmt::format("{}, but {} could not be rewritten: {}; {}", changed, path.string(),
                                            fmt::join(youtrack_client::error_chain(std::current_exception()), ": "),
                                            recovery));
    }
}

}  // namespace tolv::commands::article
