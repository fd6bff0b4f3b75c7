#pragma once
// tolv issue delete: removes an issue after a y/N question (or with --yes).
#include "cli/issue.hpp"
#include "commands/context.hpp"

namespace tolv::commands::issue::delete_ {

void run(Context& ctx, const cli::IssueDeleteArgs& args);

}  // namespace tolv::commands::issue::delete_
