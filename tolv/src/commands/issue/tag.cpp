// `issue tag add` and `issue tag remove`: one command text of the service each.
#include "commands/issue/issue.hpp"

#include <fmt/format.h>

#include "youtrack_client/issue_changes.hpp"

namespace tolv::commands::issue {
namespace {

// Selects the command text, the message wording and the JSON action, so both runners share one
// body.
enum class TagChange { Add, Remove };

// The tag goes into the command as typed: not trimmed, an empty one not refused.
void change_tag(Context& ctx, const std::string& issue_id, const std::string& tag, bool json, TagChange change) {
    auto& client = ctx.client();
    const bool adding = change == TagChange::Add;
    // A tag "urgent" gives "tag urgent" or "remove tag urgent". A tag containing spaces goes into
    // the command unquoted.
    const std::string command = adding ? fmt::format("tag {}", tag) : fmt::format("remove tag {}", tag);
    const bool dry_run = ctx.dry_run();
    if (!dry_run) {
        // The step's label carries both the command text and the issue id.
        youtrack_client::with_context(fmt::format("apply `{}` to {}", command, issue_id),
                                      [&] { youtrack_client::api::apply_command_one(client, command, issue_id); });
    }
    std::string line;
    if (adding) {
        line = dry_run ? fmt::format("DRY-RUN: would tag {} with `{}`.", issue_id, tag)
                       : fmt::format("Tagged {} with `{}`.", issue_id, tag);
    } else {
        line = dry_run ? fmt::format("DRY-RUN: would remove tag `{}` from {}.", tag, issue_id)
                       : fmt::format("Removed `{}` from {}.", tag, issue_id);
    }
    // The JSON action is "tag-add" or "tag-remove", and the tag is recorded as typed.
    ctx.report(ChangeReport(json)
                   .json(issue_envelope(issue_id, adding ? "tag-add" : "tag-remove").add("tag", tag).finish(dry_run))
                   .line(std::move(line)));
}

}  // namespace

// Each runner only unpacks its arguments into change_tag with its own TagChange value.
void tag_add::run(Context& ctx, const cli::IssueTagAddArgs& args) {
    change_tag(ctx, args.issue_id, args.tag, args.json, TagChange::Add);
}

void tag_remove::run(Context& ctx, const cli::IssueTagRemoveArgs& args) {
    change_tag(ctx, args.issue_id, args.tag, args.json, TagChange::Remove);
}

}  // namespace tolv::commands::issue
