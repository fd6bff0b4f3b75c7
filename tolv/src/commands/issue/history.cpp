/*
 * Lists an issue's activity records, filtered by category and an optional day window, and prints
 * them either as JSON or as one aligned line each. run checks --limit and parses --since and
 * --until before any request, so bad input fails without calling the service. render then turns
 * each record's removed and added values into short text through summarize and summarize_one.
 */
#include "commands/issue/issue.hpp"

#include <fmt/format.h>

#include "presentation/text.hpp"
#include "presentation/wrap.hpp"
#include "youtrack_client/output.hpp"

namespace tolv::commands::issue::history {

namespace output = youtrack_client::output;
using youtrack_client::json::Value;

const std::vector<std::string> DEFAULT_CATEGORIES = {
    "IssueCreatedCategory", "CustomFieldCategory", "SummaryCategory", "DescriptionCategory",
    "IssueProjectCategory", "CommentsCategory",    "LinksCategory",   "TagsCategory",
    "SprintCategory",       "AttachmentsCategory", "WorkItemCategory"};

namespace {

// Byte cap on one side of a change, passed to compact_text in summarize.
constexpr std::size_t kValueBudget = 60;

// An absent date sets no bound. A given one goes through parse_ymd_to_ms_utc, and a parse failure
// is reported under the option's name, such as "--since".
std::optional<std::int64_t> day_start(const std::optional<std::string>& date, const char* option) {
    if (!date) return std::nullopt;
    return youtrack_client::with_context(option, [&] { return output::parse_ymd_to_ms_utc(*date); });
}

}  // namespace

void run(Context& ctx, const cli::IssueHistoryArgs& args) {
    auto& client = ctx.client();
    // Zero is refused before any request; any other value is passed on as the size limit of the
    // activity request.
    if (args.limit == 0) throw youtrack_client::Error("--limit must be at least 1");
    const auto start = day_start(args.since, "--since");
    const auto end = day_start(args.until, "--until");
    const auto& categories = args.categories.empty() ? DEFAULT_CATEGORIES : args.categories;
    const auto activities = youtrack_client::with_context("list issue activities", [&] {
        return youtrack_client::api::list_issue_activities(client, args.issue_id, categories, start, end,
                                                           static_cast<std::size_t>(args.limit));
    });
    if (args.json) {
        ctx.json(youtrack_client::json::to_value(activities));
        return;
    }
    render(ctx, args.issue_id, activities);
}

void render(Context& ctx, std::string_view issue_id, const std::vector<youtrack_client::models::Activity>& activities) {
    if (activities.empty()) {
        ctx.line(fmt::format("No activities for {} in the requested window.", issue_id));
        return;
    }
    ctx.line(fmt::format("Activity history for {} ({} entries):", issue_id, activities.size()));
    ctx.line("");
    for (const auto& a : activities) {
        // A missing field, or one with an empty name, shows as "-" so that the columns stay
        // aligned.
        const std::string field = a.field && !a.field->name.empty() ? a.field->name : "-";
        // The columns are time, author padded to 25, category id padded to 22 and field padded to
        // 14, then removed -> added.
        ctx.line(fmt::format("  {} {} {} {} {} -> {}", output::format_millis(a.timestamp),
                             presentation::padded_column(output::author_name(a.author), 25),
                             presentation::padded_column(a.category.id, 22), presentation::padded_column(field, 14),
                             summarize(a.removed), summarize(a.added)));
    }
}

std::string summarize(const Value& value) {
    if (value.is_null()) return "-";
    std::string text;
    if (value.is_array()) {
        for (const auto& item : value) {
            // Comparing addresses with the first element puts a separator before every item but
            // the first, so [A, B] gives "A, B".
            if (&item != &value.front()) text += ", ";
            text += summarize_one(item);
        }
    } else {
        text = summarize_one(value);
    }
    // An empty array, or a single item whose text is empty, also ends as "-". Any other text is
    // cut to kValueBudget.
    return text.empty() ? "-" : presentation::compact_text(text, kValueBudget);
}

std::string summarize_one(const Value& value) {
    if (value.is_object()) {
        // The keys are tried in this order. An empty or non-string value moves on to the next key,
        // and an object with none of them falls through to the generic presentation.
        for (const char* key : {"shortName", "localizedName", "name", "text"}) {
            auto it = value.find(key);
            if (it != value.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
                return it->get<std::string>();
        }
    }
    return output::presentation(value);
}

}  // namespace tolv::commands::issue::history
