#pragma once
// The issue commands. The attachment subcommands live in attachment/ with their own header.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/issue.hpp"
#include "commands/context.hpp"
#include "youtrack_client/history.hpp"
#include "youtrack_client/models.hpp"

namespace tolv::commands::issue {

// Loads the configuration once, then runs the chosen subcommand.
void run(Context& ctx, const cli::IssueCommands& commands);

// What the subcommands share.

// The body text of an inline option and a file option (a path, or "-" for all of standard
// input). The file wins when both are given; absent when neither is. The text comes as read,
// less one leading byte-order mark. Either source holds at most 64 MiB. Failures: "read body
// from stdin", "read body file '{}'" and "body file '{}' is not valid UTF-8" (the path as
// typed) over their causes.
std::optional<std::string> read_text_arg(Context& ctx, const std::optional<std::string>& inline_text,
                                         const std::optional<std::string>& file);

// Words joined by single spaces.
std::string join_words(const std::vector<std::string>& words);

// The envelope "issue": id, "action": action (own keys follow).
ActionEnvelope issue_envelope(std::string_view issue_id, std::string_view action);

namespace create {
void run(Context& ctx, const cli::IssueCreateArgs& args);
}  // namespace create

namespace update {
void run(Context& ctx, const cli::IssueUpdateArgs& args);
// "state {}", "priority {}", "type {}" and "for {}" for each of --state, --priority, --type and
// --assignee given with a value, in that order, joined by spaces; empty when none applies.
std::string build_field_command(const cli::IssueUpdateArgs& args);
}  // namespace update

namespace delete_ {
void run(Context& ctx, const cli::IssueDeleteArgs& args);
}  // namespace delete_

namespace comment {
void run(Context& ctx, const cli::IssueCommentArgs& args);
}  // namespace comment

namespace inspect {
void run(Context& ctx, const cli::IssueInspectArgs& args);
void render(Context& ctx, const youtrack_client::models::IssueInspect& inspected);
// "  {label:}  {value}", the label and its colon padded to 12; "N/A" for an empty value.
void print_field(Context& ctx, std::string_view label, std::string_view value);
}  // namespace inspect

namespace history {
// The categories asked for when no --category is given; the service refuses an empty filter.
extern const std::vector<std::string> DEFAULT_CATEGORIES;
void run(Context& ctx, const cli::IssueHistoryArgs& args);
void render(Context& ctx, std::string_view issue_id, const std::vector<youtrack_client::models::Activity>& activities);
// The display text of an `added` or `removed` value: "-" for nothing, items joined by ", ",
// cut to 60 bytes.
std::string summarize(const youtrack_client::json::Value& value);
// One item: an object's first non-empty "shortName", "localizedName", "name" or "text", else
// its presentation.
std::string summarize_one(const youtrack_client::json::Value& value);
}  // namespace history

namespace sprint_show {
void run(Context& ctx, const cli::IssueSprintShowArgs& args);
// "Sprints for issue '{}':", then "  (none)", or "* {name} [current]" / "  {name}" per sprint.
void render(Context& ctx, std::string_view issue_id, const std::vector<youtrack_client::models::Sprint>& sprints);
}  // namespace sprint_show

namespace sprint_set {
void run(Context& ctx, const cli::IssueSprintSetArgs& args);
// --sprint unless blank (as typed), else the configured default sprint, else the name of the
// board's current sprint (the board's sprints are read for it).
std::string resolve_sprint(Context& ctx, std::string_view board, const std::optional<std::string>& sprint);
}  // namespace sprint_set

namespace tag_add {
void run(Context& ctx, const cli::IssueTagAddArgs& args);
}  // namespace tag_add

namespace tag_remove {
void run(Context& ctx, const cli::IssueTagRemoveArgs& args);
}  // namespace tag_remove

namespace link {
void run(Context& ctx, const cli::IssueLinkArgs& args);
// The direction phrase that --type names: a phrase of any link type (outward before inward,
// earlier types first), else the outward phrase of the type so named (or the name in lower
// case when it has none). Words compare after trimming, ASCII letters in any case. Fails with
// "link type must not be empty" or "link type '{}' not found; available: {}".
std::string resolve_link_verb(std::string_view link_type, const std::vector<youtrack_client::models::IssueLinkType>& types);
}  // namespace link

namespace unlink {
void run(Context& ctx, const cli::IssueLinkArgs& args);
}  // namespace unlink

namespace apply {
void run(Context& ctx, const cli::IssueApplyArgs& args);
}  // namespace apply

namespace get_field {
void run(Context& ctx, const cli::IssueGetFieldArgs& args);
// The value's "$type" when it is an object that names one as text; otherwise "".
std::string value_type(const nlohmann::ordered_json& raw);
}  // namespace get_field

namespace set_field {
void run(Context& ctx, const cli::IssueSetFieldArgs& args);
}  // namespace set_field

namespace set_state {
void run(Context& ctx, const cli::IssueSetStateArgs& args);
}  // namespace set_state

namespace set_estimation {
void run(Context& ctx, const cli::IssueSetEstimationArgs& args);
}  // namespace set_estimation

namespace daily_sync {
void run(Context& ctx, const cli::IssueDailySyncArgs& args);
}  // namespace daily_sync

}  // namespace tolv::commands::issue
