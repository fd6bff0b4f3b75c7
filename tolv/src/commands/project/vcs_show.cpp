// `project vcs show`: every setting of one processor.
#include <fmt/format.h>

#include "commands/project/project.hpp"
#include "youtrack_client/projects.hpp"

namespace tolv::commands::project::vcs_show {

// Fetches one processor by project short name and id; failures are reported under "show VCS
// processor <id> for <short name>".
void run(Context& ctx, const cli::ProjectVcsShowArgs& args) {
    auto& client = ctx.client();
    const auto p = youtrack_client::with_context(
        fmt::format("show VCS processor {} for {}", args.id, args.short_name),
        [&] { return youtrack_client::api::get_project_vcs_processor(client, args.short_name, args.id); });

    if (args.json) {
        ctx.json(youtrack_client::json::to_value(p));
        return;
    }
    // Unlike the vcs list table, the text form shows the full type, both server URL and server id,
    // and "no" for a disabled processor. The longest label here, "branch specification", has 20
    // characters.
    ctx.labelled(21, {
        {"id", p.id},
        {"type", p.type},
        {"enabled", std::string(p.enabled ? "yes" : "no")},
        {"server url", p.server_url},
        {"server id", p.server_id},
        {"path", p.path},
        {"branch specification", p.branch_spec},
        {"committers", p.committers},
    });
}

}  // namespace tolv::commands::project::vcs_show
