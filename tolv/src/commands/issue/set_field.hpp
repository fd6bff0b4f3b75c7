#pragma once
// tolv issue set-field: sets a single-value enumeration field by name.
#include "cli/issue.hpp"
#include "commands/context.hpp"

namespace tolv::commands::issue::set_field {

void run(Context& ctx, const cli::IssueSetFieldArgs& args);

}  // namespace tolv::commands::issue::set_field
