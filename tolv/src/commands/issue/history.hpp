#pragma once
// tolv issue history: an issue's changes, one line per change from old value to new value.
#include <string>
#include <string_view>
#include <vector>

#include "cli/issue.hpp"
#include "commands/context.hpp"
#include "youtrack_client/history.hpp"

namespace tolv::commands::issue::history {

// The categories asked for when no --category is given; the service refuses an empty filter.
extern const std::vector<std::string> DEFAULT_CATEGORIES;

void run(Context& ctx, const cli::IssueHistoryArgs& args);

void render(Context& ctx, std::string_view issue_id, const std::vector<youtrack_client::models::Activity>& activities);

// The display text of an `added` or `removed` value: "-" for nothing, items joined by ", ",
// cut to 60 bytes.
std::string summarize(const youtrack_client::json::Value& value);
// One item: an object's first non-empty "shortName", "localizedName", "name" or "text", else
// its presentation.
std::string summarize_one(const youtrack_client::json::Value& value);

}  // namespace tolv::commands::issue::history
