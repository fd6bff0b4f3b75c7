#pragma once
// `tolv project`: projects, their State values and their VCS processors.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/project.hpp"
#include "commands/context.hpp"
#include "youtrack_client/models.hpp"

namespace tolv::commands::project {

// Routes a `project` subcommand to its runner.
void run(Context& ctx, const cli::ProjectCommands& commands);

// The leader as shown: "Full Name (login)", or whichever of the two is not empty; empty
// without a leader.
std::string leader_display(const std::optional<youtrack_client::models::User>& leader);

// A processor type without its common suffix ("GiteaChangesProcessor" gives "Gitea"); a
// suffix that is the whole text is not removed.
std::string_view short_processor_type(std::string_view type);

// What a change would send, in place of sending it: the report object under `--json` (also
// when quiet), else "DRY-RUN: would send {endpoint}" and "payload: {compact JSON}" (no payload
// line for a null payload), unless quiet.
ChangeReport dry_run_report(bool json, std::string_view action, std::string_view short_name, std::string_view endpoint,
                            const nlohmann::ordered_json& payload);

namespace list {
void run(Context& ctx, const cli::ProjectListArgs& args);
}
namespace show {
void run(Context& ctx, const cli::ProjectShowArgs& args);
}
namespace states {
void run(Context& ctx, const cli::ProjectStatesArgs& args);
}
namespace vcs_list {
void run(Context& ctx, const cli::ProjectVcsListArgs& args);
}
namespace vcs_show {
void run(Context& ctx, const cli::ProjectVcsShowArgs& args);
}
namespace vcs_add {
void run(Context& ctx, const cli::ProjectVcsAddArgs& args);
}
namespace vcs_update {
void run(Context& ctx, const cli::ProjectVcsUpdateArgs& args);
}
namespace vcs_delete {
void run(Context& ctx, const cli::ProjectVcsDeleteArgs& args);
}

}  // namespace tolv::commands::project
