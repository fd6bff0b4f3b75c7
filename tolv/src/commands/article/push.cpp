#include "commands/article/push.hpp"

#include <fmt/format.h>

#include "commands/article/frontmatter.hpp"
#include "youtrack_client/articles.hpp"
#include "youtrack_config/files.hpp"

namespace tolv::commands::article::push {

namespace api = youtrack_client::api;
using youtrack_client::Error;
using youtrack_client::with_context;

namespace {

// Articles are far smaller; the bound only keeps a wrong path (a device, a huge log) from
// exhausting memory.
constexpr std::size_t kMaxArticleFile = 64 * 1024 * 1024;

}  // namespace

std::string read_file(const std::filesystem::path& path) {
    return with_context(fmt::format("read {}", path.string()),
                        [&] { return youtrack_config::read_text_file(path, kMaxArticleFile); });
}

void write_back(const std::filesystem::path& path, std::string_view text) {
    with_context(fmt::format("rewrite {}", path.string()), [&] { youtrack_config::write_file_atomic(path, text); });
}

void write_back_unless_changed(const std::filesystem::path& path, std::string_view read_text, std::string_view text) {
    with_context(fmt::format("rewrite {}", path.string()), [&] {
        if (youtrack_config::read_text_file(path, kMaxArticleFile) != read_text) {
            throw Error("the file changed while tolv was working on it; it was left as it is");
        }
    });
    write_back(path, text);
}

void run(Context& ctx, const cli::ArticlePushArgs& args) {
    auto& client = ctx.client();
    const std::string shown = args.file.string();
    const std::string text = read_file(args.file);
    const auto file =
        with_context(fmt::format("parse frontmatter in {}", shown), [&] { return frontmatter::read(text); });
    const auto& local = file.frontmatter;
    if (local.id.empty()) {
        throw Error(
            "frontmatter is missing `id:`; cannot push without an article id. Use `tolv article create` for new "
            "articles.");
    }
    const bool body_unchanged = frontmatter::sha256_hex(file.body) == local.content_sha256;
    if (ctx.dry_run()) {
        ctx.status(body_unchanged
                       ? fmt::format("DRY-RUN: body unchanged for {} ({}); would skip POST", local.id, shown)
                       : fmt::format("DRY-RUN: would POST /api/articles/{} with updated content from {}", local.id, shown));
        return;
    }
    const auto remote = with_context(fmt::format("fetch remote article {} for stale check", local.id),
                                     [&] { return api::get_article(client, local.id); });
    if (remote.updated > local.updated && !args.ignore_stale) {
        throw Error(fmt::format(
            "remote article {} was updated after local snapshot (remote: {}, local: {}); pass --ignore-stale to push "
            "anyway",
            local.id, remote.updated, local.updated));
    }
    if (body_unchanged && local.summary == remote.summary) {
        ctx.status(fmt::format("No changes to push for {} ({}).", local.id, shown));
        return;
    }
    const auto updated = with_context(fmt::format("update article {}", local.id), [&] {
        return api::update_article(client, local.id, local.summary, file.body);
    });
    // The file keeps the user's body; its front matter now describes what the service holds.
    write_back_unless_changed(args.file, text,
                              frontmatter::write(frontmatter::ArticleFrontmatter::from_article(updated), file.body));
    if (args.json) {
        ctx.json({{"action", "article_push"},
                  {"id", updated.id},
                  {"id_readable", updated.id_readable},
                  {"summary", updated.summary},
                  {"updated", updated.updated},
                  {"file", shown},
                  {"ok", true}});
        return;
    }
    ctx.status(fmt::format("Pushed {} ({} bytes) to {}.", shown, file.body.size(), updated.id_readable));
}

}  // namespace tolv::commands::article::push
