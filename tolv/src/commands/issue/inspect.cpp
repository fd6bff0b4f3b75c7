/*
 * Fetches an issue's inspect bundle in one call and prints it either as JSON or as a one-screen
 * report. The report holds the title line, the description, six chosen custom fields, sprints,
 * recent comments and work items, links grouped by type, and warnings. Each section begins with a
 * blank line and a heading. An empty section prints "  (none)", except Warnings, whose heading is
 * left out when there are none.
 */
#include "commands/issue/issue.hpp"

#include <fmt/format.h>

#include "presentation/text.hpp"
#include "youtrack_client/issue_reading.hpp"
#include "youtrack_client/output.hpp"

namespace tolv::commands::issue::inspect {

namespace output = youtrack_client::output;
namespace models = youtrack_client::models;

namespace {

// The count passed to output::tail for both comments and work items.
constexpr std::size_t kRecent = 5;
// Byte cap on each comment's or work item's text in the report.
constexpr std::size_t kTextBudget = 180;

void section(Context& ctx, std::string_view heading) {
    ctx.line("");
    ctx.line(heading);
}

// Prints the text one line at a time, each indented by two spaces. Splitting on '\n' by hand keeps
// empty lines in the middle of the text.
void description(Context& ctx, const std::string& text) {
    if (text.empty()) {
        ctx.line("  (none)");
        return;
    }
    std::size_t start = 0;
    // A text that ends in '\n' prints no extra empty line, because start then equals size and the
    // loop stops. For example, "a\nb\n" prints "  a" and "  b".
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        std::string_view line(text.data() + start, end - start);
        // A CRLF ending loses its '\r'. The last piece, which has no '\n' after it, is printed as
        // it stands, so a '\r' at its end is kept.
        if (!last && line.ends_with('\r')) line.remove_suffix(1);
        ctx.line(fmt::format("  {}", line));
        start = end + 1;
    }
}

std::string duration_text(const models::WorkDuration& d) {
    if (!d.presentation.empty()) return d.presentation;
    // Without a server-given presentation, the minutes are multiplied by 60 before
    // humanize_duration, so 90 becomes 5400. Zero or negative minutes give empty text.
    if (d.minutes > 0) return youtrack_client::duration::humanize_duration(static_cast<std::uint64_t>(d.minutes) * 60);
    return {};
}

// The first non-empty of the localized name, the name and the inward phrase.
std::string link_label(const models::IssueLinkType& type) {
    if (type.localized_name && !type.localized_name->empty()) return *type.localized_name;
    if (!type.name.empty()) return type.name;
    if (type.target_to_source && !type.target_to_source->empty()) return *type.target_to_source;
    // The fallback when the type has no usable name or phrase.
    return "linked";
}

}  // namespace

void run(Context& ctx, const cli::IssueInspectArgs& args) {
    auto& client = ctx.client();
    const auto inspected = youtrack_client::with_context(
        "inspect issue", [&] { return youtrack_client::api::inspect_issue(client, args.issue_id); });
    if (args.json) {
        ctx.json(youtrack_client::json::to_value(inspected));
        return;
    }
    render(ctx, inspected);
}

void print_field(Context& ctx, std::string_view label, std::string_view value) {
    ctx.line(fmt::format("  {:<12} {}", fmt::format("{}:", label), value.empty() ? "N/A" : value));
}

void render(Context& ctx, const models::IssueInspect& inspected) {
    const auto& issue = inspected.issue;
    ctx.line(fmt::format("{}: {}", issue.id_readable, issue.summary));

    section(ctx, "Description:");
    description(ctx, issue.description);

    section(ctx, "Fields:");
    // Each label lists the field names tried for it; Assignee accepts either "Assignee" or
    // "Assignee(s)".
    const std::pair<const char*, std::vector<std::string>> fields[] = {
        {"Type", {"Type"}},         {"State", {"State"}},
        {"Priority", {"Priority"}}, {"Assignee", {"Assignee", "Assignee(s)"}},
        {"Estimation", {"Estimation"}}, {"Spent time", {"Spent time"}},
    };
    for (const auto& [label, names] : fields)
        print_field(ctx, label, output::custom_field_presentation(issue.custom_fields, names));

    section(ctx, "Sprints:");
    if (inspected.sprints.empty()) ctx.line("  (none)");
    for (const auto& s : inspected.sprints) ctx.line(fmt::format("  - {}{}", s.name, s.is_current ? " [current]" : ""));

    section(ctx, "Recent comments:");
    if (inspected.comments.empty()) ctx.line("  (none)");
    for (const auto& c : output::tail(inspected.comments, kRecent)) {
        ctx.line(fmt::format("  - {} {}: {}", c.created ? output::format_millis(*c.created) : "-",
                             output::author_name(c.author), presentation::compact_text(c.text, kTextBudget)));
    }

    section(ctx, "Recent work items:");
    if (inspected.work_items.empty()) ctx.line("  (none)");
    for (const auto& w : output::tail(inspected.work_items, kRecent)) {
        ctx.line(fmt::format("  - {} {} {}: {}", output::format_millis(w.date), duration_text(w.duration),
                             output::author_name(w.author), presentation::compact_text(w.text, kTextBudget)));
    }

    section(ctx, "Links:");
    // This is set inside the inner loop, so a group with no issues does not count, and "(none)"
    // appears only when no linked issue was printed.
    bool any_link = false;
    for (const auto& group : inspected.links) {
        const std::string label = link_label(group.link_type);
        for (const auto& linked : group.issues) {
            any_link = true;
            ctx.line(fmt::format("  - {}: {} {}{}", label, linked.id_readable, linked.summary,
                                 linked.resolved ? " [resolved]" : ""));
        }
    }
    if (!any_link) ctx.line("  (none)");

    // Warnings name the parts of the bundle that could not be read; the section appears only when
    // there are some.
    if (!inspected.warnings.empty()) {
        section(ctx, "Warnings:");
        for (const auto& w : inspected.warnings) ctx.line(fmt::format("  - {}", w));
    }
}

}  // namespace tolv::commands::issue::inspect
