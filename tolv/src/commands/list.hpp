#pragma once
// tolv list: the issues of a search as a table with a count line, or as flattened JSON.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/general.hpp"
#include "commands/context.hpp"
#include "youtrack_client/client.hpp"
#include "youtrack_client/models.hpp"

namespace tolv::commands::list {

void run(Context& ctx, const cli::ListArgs& args);

// The part of an issue id before its last "-" (the whole id without one).
std::string project_prefix(std::string_view id);
// The number after the last "-"; 0 when there is none or it is not a decimal number.
std::uint64_t issue_number(std::string_view id);

void apply_grouping(std::vector<youtrack_client::models::Issue>& issues, cli::ListGroupBy group_by);

// Numbers the rows (the first cell of each), then prints the table, a newline, and the count line.
void render_issues_table(std::vector<std::vector<std::string>> rows, Context& ctx);

// A value as it stands in a pretty JSON array: its pretty text one level in, without the
// separator and the final newline.
std::string json_element(const youtrack_client::json::Value& value);

// Writes one pretty JSON array (and a newline) of elements already in their text form (the
// second of each pair, indented one level), so the whole array is never held as a tree or text.
void write_json_elements(std::ostream& out, const std::vector<std::pair<std::string, std::string>>& elements);

// The flattened JSON of one issue: id, summary, each custom field's display value under its
// name, the sprints, and with `include_custom_fields` the raw custom fields.
youtrack_client::json::Value flatten_issue_for_json(const youtrack_client::models::Issue& issue,
                                                    bool include_custom_fields);

}  // namespace tolv::commands::list
