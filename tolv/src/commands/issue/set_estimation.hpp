#pragma once
// tolv issue set-estimation: sets the Estimation field to a number of minutes.
#include "cli/issue.hpp"
#include "commands/context.hpp"

namespace tolv::commands::issue::set_estimation {

void run(Context& ctx, const cli::IssueSetEstimationArgs& args);

}  // namespace tolv::commands::issue::set_estimation
