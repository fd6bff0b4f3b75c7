// `project vcs list`: a project's VCS processors as a table or JSON.
#include <algorithm>

#include <fmt/format.h>

#include "commands/project/project.hpp"
#include "presentation/table.hpp"
#include "youtrack_client/projects.hpp"

namespace tolv::commands::project::vcs_list {

void run(Context& ctx, const cli::ProjectVcsListArgs& args) {
    auto& client = ctx.client();
    // Failures are reported under "list VCS processors for <short name>"; the list is kept mutable
    // so it can be filtered below.
    auto processors = youtrack_client::with_context(fmt::format("list VCS processors for {}", args.short_name), [&] {
        return youtrack_client::api::list_project_vcs_processors(client, args.short_name);
    });
    // The filter runs before either output, so the JSON and the table hold the same rows. When
    // every processor is disabled, the "No VCS integration" message is printed.
    if (args.enabled_only) std::erase_if(processors, [](const auto& p) { return !p.enabled; });

    // With --json the list is printed even when it is empty.
    if (args.json) {
        ctx.json(youtrack_client::json::to_value(processors));
        return;
    }
    if (processors.empty()) {
        ctx.line(fmt::format("No VCS integration configured for {}.", args.short_name));
        return;
    }
    presentation::Table table({"ID", "SERVER URL", "PATH", "ENABLED", "TYPE"});
    for (const auto& p : processors) {
        // ENABLED shows "yes" or an empty cell. TYPE holds the short form from
        // short_processor_type, not the full type that vcs show prints.
        table.add_row({p.id, p.server_url, p.path, p.enabled ? "yes" : "", std::string(short_processor_type(p.type))});
    }
    table.write(ctx.out(), ctx.terminal_width());
    ctx.out() << "\n";
}

}  // namespace tolv::commands::project::vcs_list
