#include "commands/search.hpp"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "youtrack_client/api.hpp"
#include "youtrack_client/json_read.hpp"

namespace tolv::commands::search {

namespace {

namespace api = youtrack_client::api;
using youtrack_client::models::Issue;

constexpr std::size_t kMaxCounted = 254;

// An issue's pretty JSON text as kept until it is printed. Pretty text is about a third
// indentation, so each line's leading spaces are kept as one byte counting them (up to 254;
// any beyond stay as spaces). JSON text has no raw newline inside strings, so every newline of
// the pretty text ends one of its lines.
std::string packed_element(const Issue& issue) {
    const std::string text = youtrack_client::json::pretty(youtrack_client::json::to_value(issue));
    std::string out;
    out.reserve(text.size());
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        std::size_t spaces = 0;
        while (spaces < line.size() && spaces < kMaxCounted && line[spaces] == ' ') ++spaces;
        out.push_back(static_cast<char>(spaces));
        out.append(line.substr(spaces));
        out.push_back('\n');
    }
    out.shrink_to_fit();  // it is kept until the end: without the room the spaces took
    return out;
}

// Writes a packed element as it stands in the array: one level in, without its final newline.
void write_element(std::ostream& out, std::string_view packed) {
    static const std::string indent(kMaxCounted + 2, ' ');
    bool first = true;
    while (!packed.empty()) {
        // The count byte may itself be a newline: the line's end is looked for after it.
        const auto spaces = static_cast<unsigned char>(packed[0]);
        const auto end = packed.find('\n', 1);
        const std::string_view text = packed.substr(1, end == std::string_view::npos ? end : end - 1);
        packed.remove_prefix(end == std::string_view::npos ? packed.size() : end + 1);
        if (!first) out << '\n';
        first = false;
        out.write(indent.data(), static_cast<std::streamsize>(2 + spaces));
        out << text;
    }
}

// The same text as the pretty form of the whole array.
void write_array(std::ostream& out, std::vector<std::string>& elements) {
    if (elements.empty()) {
        out << "[]\n";
        return;
    }
    out << "[\n";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        write_element(out, elements[i]);
        out << (i + 1 < elements.size() ? ",\n" : "\n");
        elements[i] = std::string();
    }
    out << "]\n";
}

// Each page becomes the text of its issues as it arrives and is then let go, so that a long
// result is never held as records and as a document at once. Nothing is printed before the
// last page has come: a failed read prints no partial array.
void write_json(Context& ctx, api::Client& client, const std::string& query, const cli::SearchArgs& args) {
    std::vector<std::string> elements;
    const auto take = [&](std::vector<Issue>& page) {
        for (const auto& issue : page) elements.push_back(packed_element(issue));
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
    write_array(ctx.out(), elements);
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
