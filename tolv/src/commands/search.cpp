#include "commands/search.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "youtrack_client/api.hpp"
#include "youtrack_client/json_read.hpp"

namespace tolv::commands::search {

void run(Context& ctx, const cli::SearchArgs& args) {
    auto& client = ctx.client();
    const std::string query = fmt::format("{}", fmt::join(args.query, " "));
    // Without --top every page is read: the service caps an unpaged answer.
    const auto issues = youtrack_client::with_context("search", [&] {
        return args.top ? youtrack_client::api::fetch_issues_page(client, query, *args.top, std::nullopt)
                        : youtrack_client::api::fetch_issues(client, query);
    });
    if (args.json) {
        auto array = youtrack_client::json::Value::array();
        for (const auto& issue : issues) array.push_back(youtrack_client::json::to_value(issue));
        ctx.json(array);
        return;
    }
    if (issues.empty()) {
        ctx.line(fmt::format("No issues match `{}`.", query));
        return;
    }
    for (const auto& issue : issues) ctx.line(fmt::format("{}\t{}", issue.id_readable, issue.summary));
}

}  // namespace tolv::commands::search
