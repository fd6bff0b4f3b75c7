/*
 * Lists the sprints an issue belongs to, either as the JSON of the fetched list or as text lines
 * from render.
 */
#include "commands/issue/issue.hpp"
#include <fmt/format.h>

#include "youtrack_client/issue_reading.hpp"

namespace tolv::commands::issue::sprint_show {

void run(Context& ctx, const cli::IssueSprintShowArgs& args) {
    auto& client = ctx.client();
    const auto sprints = youtrack_client::with_context(
        "list issue sprints", [&] { return youtrack_client::api::list_issue_sprints(client, args.issue_id); });
    // JSON output skips render entirely, so the header line appears only in text mode.
    if (args.json) {
        ctx.json(youtrack_client::json::to_value(sprints));
        return;
    }
    render(ctx, args.issue_id, sprints);
}

void render(Context& ctx, std::string_view issue_id, const std::vector<youtrack_client::models::Sprint>& sprints) {
    ctx.line(fmt::format("Sprints for issue '{}':", issue_id));
    // An empty list still prints the header, then "  (none)".
    if (sprints.empty()) ctx.line("  (none)");
    // The two leading characters keep current and other sprint names aligned.
    for (const auto& s : sprints) ctx.line(s.is_current ? fmt::format("* {} [current]", s.name) : fmt::format("  {}", s.name));
}

}  // namespace tolv::commands::issue::sprint_show
