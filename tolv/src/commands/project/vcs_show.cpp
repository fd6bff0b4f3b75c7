// `project vcs show`: every setting of one processor.
#include <fmt/format.h>

#include "commands/project/project.hpp"
#include "youtrack_client/projects.hpp"

namespace tolv::commands::project::vcs_show {

void run(Context& ctx, const cli::ProjectVcsShowArgs& args) {
    auto& client = ctx.client();
    const auto p = youtrack_client::with_context(
        fmt::format("show VCS processor {} for {}", args.id, args.short_name),
        [&] { return youtrack_client::api::get_project_vcs_processor(client, args.short_name, args.id); });

    if (args.json) {
        ctx.json(youtrack_client::json::to_value(p));
        return;
    }
    ctx.line(fmt::format("id:                  {}", p.id));
    ctx.line(fmt::format("type:                {}", p.type));
    ctx.line(fmt::format("enabled:             {}", p.enabled ? "yes" : "no"));
    ctx.line(fmt::format("server url:          {}", p.server_url));
    ctx.line(fmt::format("server id:           {}", p.server_id));
    ctx.line(fmt::format("path:                {}", p.path));
    ctx.line(fmt::format("branch specification: {}", p.branch_spec));
    ctx.line(fmt::format("committers:          {}", p.committers));
}

}  // namespace tolv::commands::project::vcs_show
