#include "commands/issue/issue.hpp"

#include <fmt/format.h>

#include "youtrack_client/issue_changes.hpp"

namespace tolv::commands::issue::create {

namespace api = youtrack_client::api;
using youtrack_client::with_context;

void run(Context& ctx, const cli::IssueCreateArgs& args) {
    auto& client = ctx.client();
    // Standard input or the file is read in dry-run mode too: a bad file shows up either way.
    const auto description = read_text_arg(ctx, args.description, args.description_file);
    const api::CreateIssueRequest request{args.project, args.summary, description.value_or(""), args.issue_type,
                                          args.assignee};
    if (ctx.dry_run()) {
        // No look-up either: a blank summary or an unknown project is found only by a real run.
        ctx.report(ChangeReport().line(fmt::format("DRY-RUN: would POST /api/issues for project '{}' with summary '{}'",
                                                   args.project, args.summary)));
        return;
    }
    const auto issue = with_context("create issue", [&] {
        try {
            return api::create_issue(client, request);
        } catch (const api::ApiError& e) {
            // An answer that cannot be read comes after the service took the request: say so,
            // or a second try makes a second issue.
            const auto& cause = e.client_error();
            if (cause && cause->kind() == youtrack_client::client::ClientError::Kind::Decode)
                youtrack_client::rethrow_with_context(
                    "the service accepted the new issue but its answer could not be read; look for it before "
                    "creating it again");
            throw;
        }
    });
    ChangeReport report(args.json);
    if (args.json)
        report.json(with_context("serialize issue as JSON", [&] { return youtrack_client::json::to_value(issue); }));
    ctx.report(report.line(fmt::format("Created {}: {}", issue.id_readable, issue.summary)));
}

}  // namespace tolv::commands::issue::create
