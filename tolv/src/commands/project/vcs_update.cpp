// `project vcs update`: changes a processor's enabled state, path or branch specification.
#include <fmt/format.h>

#include "commands/project/project.hpp"
#include "youtrack_client/projects.hpp"

namespace tolv::commands::project::vcs_update {

namespace api = youtrack_client::api;

void run(Context& ctx, const cli::ProjectVcsUpdateArgs& args) {
    auto& client = ctx.client();

    // The dry-run payload holds only the options that were given, and nothing is read from the
    // service.
    if (ctx.dry_run()) {
        // Starting from object() makes a payload with no options print as {} rather than null.
        nlohmann::ordered_json payload = nlohmann::ordered_json::object();
        if (args.enabled) payload["enabled"] = *args.enabled;
        if (args.path) payload["path"] = *args.path;
        if (args.branch_spec) payload["branchSpecification"] = *args.branch_spec;
        ctx.report(dry_run_report(args.json, "vcs-update", args.short_name,
                                  fmt::format("POST /api/admin/projects/<{}>/plugins/vcsIntegrationSettings/processors/{}",
                                              args.short_name, args.id),
                                  payload));
        return;
    }

    // The views point into args, which outlives the call below; an option not given stays nullopt.
    std::optional<std::string_view> path;
    std::optional<std::string_view> branch;
    if (args.path) path = *args.path;
    if (args.branch_spec) branch = *args.branch_spec;
    const auto p =
        youtrack_client::with_context(fmt::format("update VCS processor {} for {}", args.id, args.short_name), [&] {
            // enabled is passed on as the optional it already is, next to the path and branch
            // views.
            return api::update_project_vcs_processor(client, args.short_name, args.id, path, branch, args.enabled);
        });

    // The report is built from the processor the service returned, so the printed id is the one in
    // its answer.
    ctx.report(ChangeReport(args.json)
                   .json(youtrack_client::json::to_value(p))
                   .line(fmt::format("Updated VCS processor {} for {}.", p.id, args.short_name)));
}

}  // namespace tolv::commands::project::vcs_update
