#include "commands/issue/issue.hpp"

#include <fmt/format.h>

#include "youtrack_client/daily_sync.hpp"

namespace tolv::commands::issue::daily_sync {

namespace api = youtrack_client::api;

namespace {

// A heading and one "- " line per step that reached the service.
ChangeReport steps(std::string heading, const std::vector<std::string>& done) {
    ChangeReport report;
    report.line(std::move(heading));
    for (const auto& step : done) report.line("- " + step);
    return report;
}

}  // namespace

void run(Context& ctx, const cli::IssueDailySyncArgs& args) {
    auto& client = ctx.client();
    const api::DailySyncRequest request{args.minutes.value_or(0), args.comment.value_or(""), args.state.value_or(""),
                                        args.work.value_or("")};
    if (ctx.dry_run()) {
        // The operation's own checks are not made here: the plan shows what was asked.
        ChangeReport plan;
        plan.line(fmt::format("DRY-RUN: would run daily sync for {}:", args.issue_id));
        if (request.minutes != 0)
            plan.line(fmt::format("- log {} minutes ({})", request.minutes,
                                  request.work.empty() ? request.comment : request.work));
        if (!request.comment.empty()) plan.line(fmt::format("- add comment: {}", request.comment));
        if (!request.state.empty()) plan.line(fmt::format("- set state to {}", request.state));
        ctx.report(plan);
        return;
    }
    std::vector<std::string> completed;
    try {
        completed = api::daily_sync(client, args.issue_id, request);
    } catch (const api::DailySyncFailure& failure) {
        // Tell what already reached the service before reporting what stopped the rest.
        if (!failure.completed().empty()) ctx.report(steps(fmt::format("Partial sync for {}:", args.issue_id), failure.completed()));
        throw failure.error();
    }
    ctx.report(steps(fmt::format("Daily sync completed for {}.", args.issue_id), completed));
}

}  // namespace tolv::commands::issue::daily_sync
