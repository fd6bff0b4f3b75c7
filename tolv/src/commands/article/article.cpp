#include "commands/article/article.hpp"

#include <fmt/format.h>

#include "commands/io.hpp"
#include "commands/route.hpp"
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

void write_back(const std::filesystem::path& path, std::string_view text) {
    with_context(fmt::format("rewrite {}", path.string()), [&] { youtrack_config::write_file_atomic(path, text); });
}

void write_back_unless_changed(const std::filesystem::path& path, std::string_view read_text_at_start,
                               std::string_view text) {
    with_context(fmt::format("rewrite {}", path.string()), [&] {
        if (read_text(path) != read_text_at_start) {
            throw Error("the file changed while tolv was working on it; it was left as it is");
        }
    });
    write_back(path, text);
}

}  // namespace tolv::commands::article
