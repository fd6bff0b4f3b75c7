#include "commands/list.hpp"

#include <algorithm>
#include <charconv>
#include <ostream>

#include <fmt/format.h>

#include "presentation/table.hpp"
#include "youtrack_client/api.hpp"
#include "youtrack_client/log.hpp"
#include "youtrack_client/output.hpp"
#include "youtrack_client/query.hpp"
#include "youtrack_client/text.hpp"

namespace tolv::commands::list {

using youtrack_client::json::Value;
using youtrack_client::models::Issue;
namespace output = youtrack_client::output;

namespace {

std::string or_default(std::string text, const char* fallback) { return text.empty() ? fallback : text; }

}  // namespace

void run(Context& ctx, const cli::ListArgs& args) {
    auto& client = ctx.client();
    const std::string& board_name = ctx.config().board_name;
    const std::optional<std::string> configured_board =
        board_name.empty() ? std::nullopt : std::optional<std::string>(board_name);
    std::string query;
    const std::string_view given = args.query ? youtrack_client::trim_unicode(*args.query) : std::string_view();
    if (!given.empty()) {
        query = std::string(given);
    } else {
        auto built = youtrack_client::query::build_query(args.sprint, args.assignee, args.issue_type, configured_board,
                                                         args.include_resolved);
        if (auto* error = std::get_if<youtrack_client::query::QueryError>(&built))
            throw youtrack_client::Error(error->message);
        query = std::get<std::string>(std::move(built));
    }
    youtrack_client::log::debug("tolv::commands::list", "issue query", {{"query", query}});

    std::vector<Issue> issues;
    if (args.top || args.skip) {
        issues = youtrack_client::with_context("fetch issues page", [&] {
            return youtrack_client::api::fetch_issues_page(client, query, args.top, args.skip);
        });
    } else {
        issues = youtrack_client::with_context("fetch issues",
                                               [&] { return youtrack_client::api::fetch_issues_all(client, query); });
    }
    apply_grouping(issues, args.group_by);

    if (args.json) {
        const Value array(flatten_issues_for_json(issues, args.custom_fields));
        ctx.json(array);
    } else {
        render_issues_table(issues, ctx);
    }
}

std::string project_prefix(std::string_view id) {
    const auto dash = id.rfind('-');
    return std::string(dash == std::string_view::npos ? id : id.substr(0, dash));
}

std::uint64_t issue_number(std::string_view id) {
    const auto dash = id.rfind('-');
    if (dash == std::string_view::npos) return 0;
    std::string_view digits = id.substr(dash + 1);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return 0;
    std::uint64_t n = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return 0;
    return n;
}

void apply_grouping(std::vector<Issue>& issues, cli::ListGroupBy group_by) {
    if (group_by == cli::ListGroupBy::None || issues.size() < 2) return;
    struct Key {
        std::string prefix;
        std::uint64_t number;
    };
    std::vector<std::pair<Key, std::size_t>> keys;
    keys.reserve(issues.size());
    for (std::size_t i = 0; i < issues.size(); ++i)
        keys.push_back({{project_prefix(issues[i].id_readable), issue_number(issues[i].id_readable)}, i});
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        if (a.first.prefix != b.first.prefix) return a.first.prefix < b.first.prefix;
        return a.first.number < b.first.number;
    });
    std::vector<Issue> sorted;
    sorted.reserve(issues.size());
    for (const auto& k : keys) sorted.push_back(std::move(issues[k.second]));
    issues = std::move(sorted);
}

void render_issues_table(const std::vector<Issue>& issues, Context& ctx) {
    presentation::Table table({"#", "ID", "Type", "Status", "Estimation", "Spent Time", "Sprint", "Assignee", "Title"});
    std::size_t position = 0;
    for (const auto& issue : issues) {
        std::string sprints;
        for (const auto& s : issue.sprints) {
            if (!sprints.empty()) sprints += ", ";
            sprints += s.name;
        }
        const auto field = [&](std::vector<std::string> wanted) {
            return output::custom_field_presentation(issue.custom_fields, wanted);
        };
        table.add_row({
            std::to_string(++position),
            issue.id_readable,
            or_default(field({"Type"}), "N/A"),
            or_default(field({"State"}), "N/A"),
            or_default(field({"Estimation"}), "N/A"),
            or_default(field({"Spent time"}), "N/A"),
            or_default(sprints, "N/A"),
            or_default(field({"Assignee", "Assignee(s)"}), "unassigned"),
            issue.summary,
        });
    }
    table.write(ctx.out(), ctx.terminal_width());
    ctx.out() << "\n";
    ctx.line(fmt::format("{} issue{}", issues.size(), issues.size() == 1 ? "" : "s"));
}

std::vector<Value> flatten_issues_for_json(const std::vector<Issue>& issues, bool include_custom_fields) {
    static constexpr std::string_view reserved[] = {"idReadable", "summary", "sprints", "customFields"};
    std::vector<Value> out;
    out.reserve(issues.size());
    for (const auto& issue : issues) {
        Value obj = Value::object();
        obj["idReadable"] = issue.id_readable;
        obj["summary"] = issue.summary;
        for (const auto& cf : issue.custom_fields) {
            if (cf.name.empty() || std::find(std::begin(reserved), std::end(reserved), cf.name) != std::end(reserved))
                continue;
            obj[cf.name] = output::custom_field_value_presentation(cf);
        }
        obj["sprints"] = youtrack_client::json::to_value(issue.sprints);
        if (include_custom_fields) obj["customFields"] = youtrack_client::json::to_value(issue.custom_fields);
        out.push_back(std::move(obj));
    }
    return out;
}

}  // namespace tolv::commands::list
