/*
 * Adds a comment to an issue from positional words or a comment file. The result is reported as an
 * envelope under --json, or else as a line.
 */
#include "commands/issue/issue.hpp"

#include <fmt/format.h>

#include "youtrack_client/issue_changes.hpp"

namespace tolv::commands::issue::comment {

namespace api = youtrack_client::api;

void run(Context& ctx, const cli::IssueCommentArgs& args) {
    auto& client = ctx.client();
    std::optional<std::string> inline_text;
    // When no words are given, inline_text stays absent and read_text_arg can take the file; when
    // both are given, the file wins.
    if (!args.text.empty()) inline_text = join_words(args.text);
    const auto text = read_text_arg(ctx, inline_text, args.comment_file);
    // A comment of spaces is a comment; only an empty one is refused.
    if (!text || text->empty())
        throw youtrack_client::Error("comment text is required: pass it positionally or via --comment-file");

    const bool dry_run = ctx.dry_run();
    // In dry-run the request is skipped, but the same envelope is still built, with dry_run set to
    // true.
    if (!dry_run) youtrack_client::with_context("add comment", [&] { api::add_comment(client, args.issue_id, *text); });
    ctx.report(ChangeReport(args.json)
                   .json(issue_envelope(args.issue_id, "comment").add("text", *text).finish(dry_run))
                   .line(dry_run ? fmt::format("DRY-RUN: would POST a comment to {}: {}", args.issue_id, *text)
                                 : fmt::format("Comment added to {}.", args.issue_id)));
}

}  // namespace tolv::commands::issue::comment
