// `project show`: one project as labelled lines or JSON.
#include <fmt/format.h>

#include "commands/project/project.hpp"
#include "youtrack_client/projects.hpp"

namespace tolv::commands::project::show {

void run(Context& ctx, const cli::ProjectShowArgs& args) {
    auto& client = ctx.client();
    // "project '...' not found" says everything: no context line above it.
    const auto p = youtrack_client::api::get_project(client, args.short_name);

    if (args.json) {
        ctx.json(youtrack_client::json::to_value(p));
        return;
    }
    ctx.labelled(13, {
        {"short name", p.short_name},
        {"name", p.name},
        {"id", p.id},
        {"archived", std::string(p.archived ? "yes" : "no")},
        {"leader", leader_display(p.leader)},
        {"description", p.description},
    });
}

}  // namespace tolv::commands::project::show
