#pragma once
// tolv issue update: a new summary or description, and the common fields by a command.
#include <string>

#include "cli/issue.hpp"
#include "commands/context.hpp"

namespace tolv::commands::issue::update {

void run(Context& ctx, const cli::IssueUpdateArgs& args);

// "state {}", "priority {}", "type {}" and "for {}" for each of --state, --priority, --type and
// --assignee given with a value, in that order, joined by spaces; empty when none applies.
std::string build_field_command(const cli::IssueUpdateArgs& args);

}  // namespace tolv::commands::issue::update
