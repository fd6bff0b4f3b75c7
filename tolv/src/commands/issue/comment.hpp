#pragma once
// tolv issue comment: adds a comment from the words given or a file.
#include "cli/issue.hpp"
#include "commands/context.hpp"

namespace tolv::commands::issue::comment {

void run(Context& ctx, const cli::IssueCommentArgs& args);

}  // namespace tolv::commands::issue::comment
