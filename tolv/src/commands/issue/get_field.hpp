#pragma once
// tolv issue get-field: one custom field's value, as text or as JSON with its type.
#include <string>

#include <nlohmann/json.hpp>

#include "cli/issue.hpp"
#include "commands/context.hpp"

namespace tolv::commands::issue::get_field {

void run(Context& ctx, const cli::IssueGetFieldArgs& args);

// The value's "$type" when it is an object that names one as text; otherwise "".
std::string value_type(const nlohmann::ordered_json& raw);

}  // namespace tolv::commands::issue::get_field
