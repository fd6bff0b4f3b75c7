// `project states`: the values of a project's State field.
#include <fmt/format.h>

#include "commands/project/project.hpp"
#include "presentation/table.hpp"
#include "youtrack_client/projects.hpp"

namespace tolv::commands::project::states {

// Reads the State values under the context "list states for <short name>", then prints them as
// JSON, as one message when there are none, or as a table. With --json an empty list is still
// printed as JSON, not as the message.
void run(Context& ctx, const cli::ProjectStatesArgs& args) {
    auto& client = ctx.client();
    const auto values = youtrack_client::with_context(fmt::format("list states for {}", args.short_name), [&] {
        return youtrack_client::api::list_project_states(client, args.short_name);
    });

    if (args.json) {
        ctx.json(youtrack_client::json::to_value(values));
        return;
    }
    if (values.empty()) {
        ctx.line(fmt::format("No State values defined for {}.", args.short_name));
        return;
    }
    presentation::Table table({"STATE", "RESOLVED", "DESCRIPTION"});
    // A resolved state shows "yes" in RESOLVED and an unresolved one an empty cell.
    for (const auto& v : values) table.add_row({v.name, v.is_resolved ? "yes" : "", v.description});
    // The table is fitted to the terminal width and then ended with a newline of its own.
    table.write(ctx.out(), ctx.terminal_width());
    ctx.out() << "\n";
}

}  // namespace tolv::commands::project::states
