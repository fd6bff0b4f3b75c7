#pragma once
// tolv issue apply: one text of the service's command language applied to several issues.
#include "cli/issue.hpp"
#include "commands/context.hpp"

namespace tolv::commands::issue::apply {

void run(Context& ctx, const cli::IssueApplyArgs& args);

}  // namespace tolv::commands::issue::apply
