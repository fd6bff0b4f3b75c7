/*
 * Routes project subcommands to their runners, routing the vcs group one level further. Also holds
 * the helpers the runners share: formatting a leader for display, shortening a processor type
 * name, and building the report that stands in for a change under dry-run.
 */
#include "commands/project/project.hpp"

#include "commands/route.hpp"
#include "youtrack_client/json_read.hpp"

namespace tolv::commands::project {

void run(Context& ctx, const cli::ProjectCommands& commands) {
    route(
        commands, [&](const cli::ProjectCommands::List& a) { list::run(ctx, a); },
        [&](const cli::ProjectCommands::Show& a) { show::run(ctx, a); },
        [&](const cli::ProjectCommands::States& a) { states::run(ctx, a); },
        [&](const cli::ProjectCommands::Vcs& vcs) {
            route(
                vcs, [&](const cli::ProjectVcsCommands::List& a) { vcs_list::run(ctx, a); },
                [&](const cli::ProjectVcsCommands::Show& a) { vcs_show::run(ctx, a); },
                [&](const cli::ProjectVcsCommands::Add& a) { vcs_add::run(ctx, a); },
                [&](const cli::ProjectVcsCommands::Update& a) { vcs_update::run(ctx, a); },
                [&](const cli::ProjectVcsCommands::Delete& a) { vcs_delete::run(ctx, a); });
        });
}

std::string leader_display(const std::optional<youtrack_client::models::User>& leader) {
    if (!leader) return {};
    // With only one of full name and login set, that one is shown. With both empty, the empty
    // login is returned.
    if (leader->full_name.empty()) return leader->login;
    if (leader->login.empty()) return leader->full_name;
    return leader->full_name + " (" + leader->login + ")";
}

std::string_view short_processor_type(std::string_view type) {
    // Longer suffixes are tried first, so "XProjectVcsChangesProcessor" gives "X" rather than
    // "XProjectVcs".
    for (std::string_view suffix : {"ProjectVcsChangesProcessor", "VcsChangesProcessor", "ChangesProcessor", "Processor"}) {
        // The strict size test keeps a type that equals a suffix, so "Processor" stays "Processor"
        // instead of becoming empty.
        if (type.size() > suffix.size() && type.ends_with(suffix)) return type.substr(0, type.size() - suffix.size());
    }
    return type;
}

ChangeReport dry_run_report(bool json, std::string_view action, std::string_view short_name, std::string_view endpoint,
                            const nlohmann::ordered_json& payload) {
    ChangeReport report(json);
    // The JSON object is marked dry_run true, since this report only replaces a send.
    report.json({{"project", short_name}, {"action", action}, {"dry_run", true}, {"endpoint", endpoint}, {"payload", payload}});
    report.line("DRY-RUN: would send " + std::string(endpoint));
    // A null payload gives no payload line.
    if (!payload.is_null()) report.line("payload: " + youtrack_client::json::compact(payload));
    return report;
}

}  // namespace tolv::commands::project
