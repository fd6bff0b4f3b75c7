#pragma once
// tolv issue create: a new issue from a project, a summary and optional fields.
#include "cli/issue.hpp"
#include "commands/context.hpp"

namespace tolv::commands::issue::create {

void run(Context& ctx, const cli::IssueCreateArgs& args);

}  // namespace tolv::commands::issue::create
