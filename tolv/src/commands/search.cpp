#include "commands/search.hpp"

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "commands/list.hpp"
#include "youtrack_client/api.hpp"
#include "youtrack_client/json_read.hpp"

namespace tolv::commands::search {

namespace {

namespace api = youtrack_client::api;
using youtrack_client::models::Issue;

// Each page becomes the text of its issues as it arrives and is then let go, so that a long
// result is never held as records and as a document at once. Nothing is printed before the
// last page has come: a failed read prints no partial array.
void write_json(Context& ctx, api::Client& client, const std::string& query, const cli::SearchArgs& args) {
    std::vector<std::pair<std::string, std::string>> elements;  // only the text is used
    const auto take = [&](std::vector<Issue>& page) {
        for (const auto& issue : page) elements.emplace_back(std::string(), list::json_element(youtrack_client::json::to_value(issue)));
        page = std::vector<Issue>();
    };
    youtrack_client::with_context("search", [&] {
        if (args.top) {
            auto issues = api::fetch_issues_page(client, query, *args.top, std::nullopt);
            take(issues);
        } else {
            api::for_each_issue_page(client, query, take, false);
        }
    });
    list::write_json_elements(ctx.out(), elements);
}

}  // namespace

void run(Context& ctx, const cli::SearchArgs& args) {
    auto& client = ctx.client();
    const std::string query = fmt::format("{}", fmt::join(args.query, " "));
    if (args.json) {
        write_json(ctx, client, query, args);
        return;
    }
    // Without --top every page is read: the service caps an unpaged answer.
    const auto issues = youtrack_client::with_context("search", [&] {
        return args.top ? api::fetch_issues_page(client, query, *args.top, std::nullopt) : api::fetch_issues(client, query);
    });
    if (issues.empty()) {
        ctx.line(fmt::format("No issues match `{}`.", query));
        return;
    }
    for (const auto& issue : issues) ctx.line(fmt::format("{}\t{}", issue.id_readable, issue.summary));
}

}  // namespace tolv::commands::search
