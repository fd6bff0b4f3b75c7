#pragma once
// `tolv issue attachment`: list, add (upload), get (download) and remove the files attached
// to an issue.
#include <cstdint>
#include <string>

#include "cli/issue.hpp"
#include "commands/context.hpp"

namespace tolv::commands::issue::attachment {

void run(Context& ctx, const cli::IssueAttachmentCommands& command);

namespace list {
void run(Context& ctx, const cli::IssueAttachmentListArgs& args);
}  // namespace list
namespace add {
void run(Context& ctx, const cli::IssueAttachmentAddArgs& args);
}  // namespace add
namespace get {
void run(Context& ctx, const cli::IssueAttachmentGetArgs& args);
}  // namespace get
namespace remove {
void run(Context& ctx, const cli::IssueAttachmentRemoveArgs& args);
}  // namespace remove

// A byte count for people: "{} B" below 1 KiB, else KB, MB or GB with two decimals (negative
// counts as 0).
std::string format_size(std::int64_t size);

}  // namespace tolv::commands::issue::attachment
