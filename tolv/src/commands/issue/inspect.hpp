#pragma once
// tolv issue inspect: one issue in full on one screen, with the parts that could not be read.
#include <string_view>

#include "cli/issue.hpp"
#include "commands/context.hpp"
#include "youtrack_client/models.hpp"

namespace tolv::commands::issue::inspect {

void run(Context& ctx, const cli::IssueInspectArgs& args);

void render(Context& ctx, const youtrack_client::models::IssueInspect& inspected);

// "  {label:}  {value}", the label and its colon padded to 12; "N/A" for an empty value.
void print_field(Context& ctx, std::string_view label, std::string_view value);

}  // namespace tolv::commands::issue::inspect
