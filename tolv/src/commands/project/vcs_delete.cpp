// `project vcs delete`: removes a processor (no confirmation).
#include <fmt/format.h>

#include "commands/project/project.hpp"
#include "youtrack_client/projects.hpp"

namespace tolv::commands::project::vcs_delete {

void run(Context& ctx, const cli::ProjectVcsDeleteArgs& args) {
    auto& client = ctx.client();

    if (ctx.dry_run()) {
        emit_dry_run_mutation(ctx, args.json, "vcs-delete", args.short_name,
                              fmt::format("DELETE /api/admin/projects/<{}>/plugins/vcsIntegrationSettings/processors/{}",
                                          args.short_name, args.id),
                              nullptr);
        return;
    }

    youtrack_client::with_context(fmt::format("delete VCS processor {} for {}", args.id, args.short_name), [&] {
        youtrack_client::api::delete_project_vcs_processor(client, args.short_name, args.id);
    });

    if (args.json) {
        ctx.json({{"project", args.short_name}, {"action", "vcs-delete"}, {"id", args.id}, {"dry_run", false}, {"ok", true}});
        return;
    }
    ctx.status(fmt::format("Deleted VCS processor {} from {}.", args.id, args.short_name));
}

}  // namespace tolv::commands::project::vcs_delete
