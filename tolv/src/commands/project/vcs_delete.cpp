// `project vcs delete`: removes a processor (no confirmation).
#include <fmt/format.h>

#include "commands/project/project.hpp"
#include "youtrack_client/projects.hpp"

namespace tolv::commands::project::vcs_delete {

// Deletes one processor by its id; no lookup comes first.
void run(Context& ctx, const cli::ProjectVcsDeleteArgs& args) {
    auto& client = ctx.client();

    // In dry-run mode only the request that would be sent is reported, with a null body, and the
    // service is not contacted.
    if (ctx.dry_run()) {
        ctx.report(dry_run_report(args.json, "vcs-delete", args.short_name,
                                  fmt::format("DELETE /api/admin/projects/<{}>/plugins/vcsIntegrationSettings/processors/{}",
                                              args.short_name, args.id),
                                  nullptr));
        return;
    }

    // A failure is reported under "delete VCS processor <id> for <short name>".
    youtrack_client::with_context(fmt::format("delete VCS processor {} for {}", args.id, args.short_name), [&] {
        youtrack_client::api::delete_project_vcs_processor(client, args.short_name, args.id);
    });

    // The deletion returns nothing to print, so the JSON is an action envelope built from the
    // project short name and the processor id, and the text line repeats both.
    ctx.report(ChangeReport(args.json)
                   .json(ActionEnvelope("project", args.short_name, "vcs-delete").add("id", args.id).finish(false))
                   .line(fmt::format("Deleted VCS processor {} from {}.", args.id, args.short_name)));
}

}  // namespace tolv::commands::project::vcs_delete
