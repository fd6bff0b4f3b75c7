#include "commands/issue/tag.hpp"

#include <fmt/format.h>

#include "commands/issue/frame.hpp"
#include "commands/route.hpp"
#include "youtrack_client/issue_changes.hpp"

namespace tolv::commands::issue::tag {

namespace api = youtrack_client::api;

namespace {

// The tag goes into the command as typed: not trimmed, an empty one not refused.
void change_tag(Context& ctx, const std::string& issue_id, const std::string& tag, bool json, bool adding) {
    auto& client = ctx.client();
    const std::string command = adding ? fmt::format("tag {}", tag) : fmt::format("remove tag {}", tag);
    const bool dry_run = ctx.dry_run();
    if (!dry_run) {
        youtrack_client::with_context(fmt::format("apply `{}` to {}", command, issue_id),
                                      [&] { api::apply_command_one(client, command, issue_id); });
    }
    auto envelope = issue_envelope(issue_id, adding ? "tag-add" : "tag-remove");
    envelope.add("tag", tag);
    std::string line;
    if (adding) {
        line = dry_run ? fmt::format("DRY-RUN: would tag {} with `{}`.", issue_id, tag)
                       : fmt::format("Tagged {} with `{}`.", issue_id, tag);
    } else {
        line = dry_run ? fmt::format("DRY-RUN: would remove tag `{}` from {}.", tag, issue_id)
                       : fmt::format("Removed `{}` from {}.", tag, issue_id);
    }
    report(ctx, json, envelope, line);
}

}  // namespace

void add(Context& ctx, const cli::IssueTagAddArgs& args) { change_tag(ctx, args.issue_id, args.tag, args.json, true); }

void remove(Context& ctx, const cli::IssueTagRemoveArgs& args) {
    change_tag(ctx, args.issue_id, args.tag, args.json, false);
}

void run(Context& ctx, const cli::IssueTagCommands& command) {
    using C = cli::IssueTagCommands;
    route(
        command, [&](const C::Add& a) { add(ctx, a); }, [&](const C::Remove& a) { remove(ctx, a); });
}

}  // namespace tolv::commands::issue::tag
