#include "commands/article/article.hpp"

#include <fmt/format.h>

#include "platform/sha256.hpp"


namespace tolv::commands::article::push {

namespace api = youtrack_client::api;
using youtrack_client::Error;
using youtrack_client::with_context;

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
    const bool body_unchanged = platform::sha256_hex(file.body) == local.content_sha256;
    // The look-up runs in dry-run mode too, so that the plan takes the real run's decision: a
    // stale file is refused, and a changed title alone is still a change.
    const auto remote = with_context(fmt::format("fetch remote article {} for stale check", local.id), [&] {
        return fetch_snapshot(client, local.id, fmt::format("nothing was pushed and {} was left as it is", shown));
    });
    if (remote.updated > local.updated && !args.ignore_stale) {
        throw Error(fmt::format(
            "remote article {} was updated after local snapshot (remote: {}, local: {}); pass --ignore-stale to push "
            "anyway",
            local.id, remote.updated, local.updated));
    }
    const bool unchanged = body_unchanged && local.summary == remote.summary;
    if (ctx.dry_run()) {
        if (unchanged) {
            ctx.report(ChangeReport().line(
                fmt::format("DRY-RUN: body unchanged for {} ({}); would skip POST", local.id, shown)));
            return;
        }
        ctx.report(ChangeReport(args.json)
                       .json({{"action", "article_push"},
                              {"id", local.id},
                              {"id_readable", remote.id_readable},
                              {"summary", local.summary},
                              {"file", shown},
                              {"dry_run", true},
                              {"ok", true}})
                       .line(fmt::format("DRY-RUN: would POST /api/articles/{} with updated content from {}", local.id,
                                         shown)));
        return;
    }
    if (unchanged) {
        ctx.report(ChangeReport().line(fmt::format("No changes to push for {} ({}).", local.id, shown)));
        return;
    }
    // The client takes only an answer that is this article, with its ids, as the update's confirmation.
    const auto answer = with_context(fmt::format("update article {}", local.id),
                                     [&] { return api::update_article(client, local.id, local.summary, file.body); });
    const auto& updated = answer.article;
    // The file keeps the user's body; its front matter now describes what the service holds.
    const std::string pushed = display_id(updated);
    rewrite_after_change(
        args.file, text, [&] { return frontmatter::write(frontmatter_from_answer(answer), file.body); },
        fmt::format("article {} now holds the text of {}", pushed, shown),
        fmt::format("pull it with `tolv article pull {}` before pushing again", pushed));
    // Unlike the action envelopes, the push report has no "dry_run" key.
    ctx.report(ChangeReport(args.json)
                   .json({{"action", "article_push"},
                          {"id", updated.id},
                          {"id_readable", updated.id_readable},
                          {"summary", updated.summary},
                          {"updated", updated.updated},
                          {"file", shown},
                          {"ok", true}})
                   .line(fmt::format("Pushed {} ({} bytes) to {}.", shown, file.body.size(), updated.id_readable)));
}

}  // namespace tolv::commands::article::push
