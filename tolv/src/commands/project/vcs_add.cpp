// `project vcs add`: a new processor on a VCS server the service already knows.
#include <fmt/format.h>

#include "commands/project/project.hpp"
#include "youtrack_client/projects.hpp"

namespace tolv::commands::project::vcs_add {

namespace api = youtrack_client::api;

void run(Context& ctx, const cli::ProjectVcsAddArgs& args) {
    auto& client = ctx.client();
    const bool enabled = !args.disabled;

    if (ctx.dry_run()) {
        // Nothing is looked up: the report names the server by URL and the project by short name.
        nlohmann::ordered_json payload = {{"$type", api::GITEA_PROCESSOR_TYPE},
                                          {"server", {{"url", args.server}}},
                                          {"path", args.path},
                                          {"enabled", enabled}};
        if (args.branch_spec) payload["branchSpecification"] = *args.branch_spec;
        ctx.report(dry_run_report(
            args.json, "vcs-add", args.short_name,
            fmt::format("POST /api/admin/projects/<{}>/plugins/vcsIntegrationSettings/processors", args.short_name),
            payload));
        return;
    }

    std::optional<std::string_view> branch;
    if (args.branch_spec) branch = *args.branch_spec;
    const auto p = youtrack_client::with_context(fmt::format("add VCS processor to {}", args.short_name), [&] {
        return api::create_project_vcs_processor(client, args.short_name, args.server, args.path, branch, enabled);
    });

    ctx.report(ChangeReport(args.json)
                   .json(youtrack_client::json::to_value(p))
                   .line(fmt::format("Added VCS processor {} ({}) to {}.", p.id, p.path, args.short_name)));
}

}  // namespace tolv::commands::project::vcs_add
