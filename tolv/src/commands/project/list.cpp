// `project list`: every project as a table or JSON.
#include "commands/project/project.hpp"
#include "presentation/table.hpp"
#include "youtrack_client/projects.hpp"

namespace tolv::commands::project::list {

void run(Context& ctx, const cli::ProjectListArgs& args) {
    auto& client = ctx.client();
    const auto projects = youtrack_client::with_context(
        "list projects", [&] { return youtrack_client::api::list_projects(client); });

    // JSON output includes an empty list, while "No projects." is printed only in text mode.
    if (args.json) {
        ctx.json(youtrack_client::json::to_value(projects));
        return;
    }
    if (projects.empty()) {
        ctx.line("No projects.");
        return;
    }
    presentation::Table table({"SHORT NAME", "NAME", "LEADER", "ARCHIVED", "DESCRIPTION", "ID"});
    for (const auto& p : projects) {
        // An archived project shows "yes" and any other shows an empty cell. The leader is
        // formatted by leader_display.
        table.add_row({p.short_name, p.name, leader_display(p.leader), p.archived ? "yes" : "", p.description, p.id});
    }
    table.write(ctx.out(), ctx.terminal_width());
    // A newline is written after the table.
    ctx.out() << "\n";
}

}  // namespace tolv::commands::project::list
