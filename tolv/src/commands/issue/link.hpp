#pragma once
// tolv issue link|unlink: a link between two issues, added or removed by a command whose verb
// is the link type's direction phrase.
#include <string>
#include <string_view>
#include <vector>

#include "cli/issue.hpp"
#include "commands/context.hpp"
#include "youtrack_client/models.hpp"

namespace tolv::commands::issue::link {

void run_link(Context& ctx, const cli::IssueLinkArgs& args, bool unlink);
void run_link_inner(Context& ctx, const cli::IssueLinkArgs& args, bool unlink);

// The direction phrase that --type names: a phrase of any link type (outward before inward,
// earlier types first), else the outward phrase of the type so named (or the name in lower
// case when it has none). Words compare after trimming, ASCII letters in any case. Fails with
// "link type must not be empty" or "link type '{}' not found; available: {}".
std::string resolve_link_verb(std::string_view link_type, const std::vector<youtrack_client::models::IssueLinkType>& types);

}  // namespace tolv::commands::issue::link
