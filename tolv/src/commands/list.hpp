#pragma once
// tolv list: the issues of a search as a table with a count line, or as flattened JSON.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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

// Prints the table, a newline, and the count line.
void render_issues_table(const std::vector<youtrack_client::models::Issue>& issues, Context& ctx);

std::vector<youtrack_client::json::Value> flatten_issues_for_json(
    const std::vector<youtrack_client::models::Issue>& issues, bool include_custom_fields);

}  // namespace tolv::commands::list
