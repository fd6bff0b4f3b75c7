#include "commands/article/article.hpp"

#include <fmt/format.h>

#include "commands/server_file_name.hpp"
#include "youtrack_client/paths.hpp"
#include "youtrack_config/files.hpp"

namespace tolv::commands::article::pull {

namespace api = youtrack_client::api;
using youtrack_client::Error;
using youtrack_client::with_context;

std::filesystem::path default_out_path(const youtrack_client::models::Article& article) {
    const std::string id = display_id(article);
    const std::string name = id + ".md";
    if (id.empty() || id == "." || id == ".." || !usable_server_file_name(name)) {
        throw Error(fmt::format("refusing to use '{}' from the server as a file name; pass --out <path>", name));
    }
    return youtrack_client::path_from_utf8(name);
}

void run(Context& ctx, const cli::ArticlePullArgs& args) {
    auto& client = ctx.client();
    const auto article = with_context(fmt::format("fetch article {}", args.article_id),
                                      [&] { return fetch_snapshot(client, args.article_id, "nothing was written"); });
    const std::filesystem::path path = args.out ? *args.out : default_out_path(article);
    if (ctx.dry_run()) {
        ctx.report(ChangeReport().line(
            fmt::format("DRY-RUN: would write article {} to {}", display_id(article), path.string())));
        return;
    }
    if (!args.overwrite && youtrack_config::metadata_readable(path)) {
        throw Error(fmt::format("{} already exists; pass --overwrite to replace it", path.string()));
    }
    const std::string text =
        frontmatter::write(frontmatter::ArticleFrontmatter::from_article(article), article.content);
    // Without --overwrite nothing that appears at the path meanwhile is replaced either. A name
    // that came from the server never leads through a symbolic link: a link there is replaced
    // like a file, and what it points to stays untouched; a path the user named is followed.
    const bool follow_link = args.out.has_value();
    with_context(fmt::format("write {}", path.string()),
                 [&] { youtrack_config::write_file_atomic(path, text, args.overwrite, follow_link); });
    ctx.report(ChangeReport().line(fmt::format("Pulled article {} to {}", display_id(article), path.string())));
}

}  // namespace tolv::commands::article::pull
