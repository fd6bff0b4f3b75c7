#include "commands/list.hpp"

#include <algorithm>
#include <array>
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

// Puts items in project order (by the part of the id before its last "-", then by number),
// stable otherwise. The keys view the ids; each item then moves once, straight to its place.
template <class T, class IdOf>
void group_in_place(std::vector<T>& items, cli::ListGroupBy group_by, IdOf id_of) {
    if (group_by == cli::ListGroupBy::None || items.size() < 2) return;
    struct Key {
        std::string_view prefix;
        std::uint64_t number;
        std::size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string_view id = id_of(items[i]);
        const auto dash = id.rfind('-');
        keys.push_back({dash == std::string_view::npos ? id : id.substr(0, dash), issue_number(id), i});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return a.number < b.number;
    });
    std::vector<std::size_t> order(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) order[k] = keys[k].index;
    keys = std::vector<Key>();
    // Position k takes the item at order[k]: follow each cycle of the permutation.
    std::vector<bool> placed(items.size(), false);
    for (std::size_t start = 0; start < items.size(); ++start) {
        if (placed[start]) continue;
        T held = std::move(items[start]);
        std::size_t at = start;
        for (;;) {
            placed[at] = true;
            const std::size_t from = order[at];
            if (from == start) {
                items[at] = std::move(held);
                break;
            }
            items[at] = std::move(items[from]);
            at = from;
        }
    }
}

// The table row of an issue, its position left empty. The issue's text moves into the row.
std::vector<std::string> table_row(Issue& issue) {
    // The fields shown, in the table's order; "Assignee(s)" stands in when "Assignee" is missing.
    static constexpr std::string_view shown[] = {"Type", "State", "Estimation", "Spent time", "Assignee", "Assignee(s)"};
    constexpr std::size_t count = std::size(shown);
    std::string sprints;
    for (const auto& s : issue.sprints) {
        if (!sprints.empty()) sprints += ", ";
        sprints += s.name;
    }
    // Each shown field's value is turned into text once, from the first field of its name.
    std::array<std::optional<std::string>, count> text;
    for (const auto& cf : issue.custom_fields) {
        const auto at = static_cast<std::size_t>(std::find(std::begin(shown), std::end(shown), cf.name) - std::begin(shown));
        if (at < count && !text[at]) text[at] = output::custom_field_value_presentation(cf);
    }
    const auto field = [&](std::size_t i) { return text[i] ? std::move(*text[i]) : std::string(); };
    std::string assignee = field(4);
    if (!text[4]) assignee = field(5);
    return {
        std::string(),
        std::move(issue.id_readable),
        or_default(field(0), "N/A"),
        or_default(field(1), "N/A"),
        or_default(field(2), "N/A"),
        or_default(field(3), "N/A"),
        or_default(std::move(sprints), "N/A"),
        or_default(std::move(assignee), "unassigned"),
        std::move(issue.summary),
    };
}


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

    // Each page of issues is turned into what is printed as it arrives and then let go: a long
    // listing never holds the service's records all at once.
    std::vector<std::vector<std::string>> rows;                 // the table
    std::vector<std::pair<std::string, std::string>> elements;  // --json: id and element text
    const auto take = [&](std::vector<Issue>& page) {
        for (auto& issue : page) {
            if (args.json) elements.emplace_back(issue.id_readable, json_element(flatten_issue_for_json(issue, args.custom_fields)));
            else rows.push_back(table_row(issue));
        }
        page = std::vector<Issue>();
    };
    if (args.top || args.skip) {
        auto issues = youtrack_client::with_context("fetch issues page", [&] {
            return youtrack_client::api::fetch_issues_page(client, query, args.top, args.skip);
        });
        take(issues);
    } else {
        youtrack_client::with_context("fetch issues",
                                      [&] { youtrack_client::api::for_each_issue_page(client, query, take); });
    }

    if (args.json) {
        group_in_place(elements, args.group_by, [](const auto& e) -> std::string_view { return e.first; });
        write_json_elements(ctx.out(), elements);
    } else {
        group_in_place(rows, args.group_by, [](const auto& row) -> std::string_view { return row[1]; });
        render_issues_table(std::move(rows), ctx);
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
    group_in_place(issues, group_by, [](const Issue& issue) -> std::string_view { return issue.id_readable; });
}

void render_issues_table(std::vector<std::vector<std::string>> rows, Context& ctx) {
    presentation::Table table({"#", "ID", "Type", "Status", "Estimation", "Spent Time", "Sprint", "Assignee", "Title"});
    const std::size_t total = rows.size();
    std::size_t position = 0;
    for (auto& row : rows) {
        row[0] = std::to_string(++position);
        table.add_row(std::move(row));
    }
    rows = std::vector<std::vector<std::string>>();
    table.write(ctx.out(), ctx.terminal_width());
    ctx.out() << "\n";
    ctx.line(fmt::format("{} issue{}", total, total == 1 ? "" : "s"));
}

std::string json_element(const Value& value) {
    // JSON text has no raw newline inside strings, so every newline of the pretty text starts
    // one of its lines.
    const std::string text = youtrack_client::json::pretty(value);
    std::string out = "  ";
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {  // the final newline is left out
        out.push_back(text[i]);
        if (text[i] == '\n') out += "  ";
    }
    return out;
}

void write_json_elements(std::ostream& out, const std::vector<std::pair<std::string, std::string>>& elements) {
    // The same text as the pretty form of the whole array.
    if (elements.empty()) {
        out << "[]\n";
        return;
    }
    out << "[\n";
    for (std::size_t i = 0; i < elements.size(); ++i)
        out << elements[i].second << (i + 1 < elements.size() ? ",\n" : "\n");
    out << "]\n";
}

Value flatten_issue_for_json(const Issue& issue, bool include_custom_fields) {
    static constexpr std::string_view reserved[] = {"idReadable", "summary", "sprints", "customFields"};
    Value obj = Value::object();
    obj["idReadable"] = issue.id_readable;
    obj["summary"] = issue.summary;
    // Each raw value is parsed once: its display text and, when asked for, the raw field come
    // from the same tree.
    Value raw_fields = include_custom_fields ? Value::array() : Value();
    for (const auto& cf : issue.custom_fields) {
        const bool shown =
            !cf.name.empty() && std::find(std::begin(reserved), std::end(reserved), cf.name) == std::end(reserved);
        if (!shown && !include_custom_fields) continue;
        Value value = cf.value.parse();
        if (shown) obj[cf.name] = output::custom_field_value_presentation(value);
        if (include_custom_fields) {
            Value field = Value::object();
            field["name"] = cf.name;
            field["value"] = std::move(value);
            raw_fields.push_back(std::move(field));
        }
    }
    obj["sprints"] = youtrack_client::json::to_value(issue.sprints);
    if (include_custom_fields) obj["customFields"] = std::move(raw_fields);
    return obj;
}

}  // namespace tolv::commands::list
