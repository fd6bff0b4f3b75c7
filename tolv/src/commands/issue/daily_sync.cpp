#include "commands/issue/daily_sync.hpp"

#include <fmt/format.h>

#include "youtrack_client/daily_sync.hpp"

namespace tolv::commands::issue::daily_sync {

namespace api = youtrack_client::api;

void run(Context& ctx, const cli::IssueDailySyncArgs& args) {
    auto& client = ctx.client();
    const api::DailySyncRequest request{args.minutes.value_or(0), args.comment.value_or(""), args.state.value_or(""),
                                        args.work.value_or("")};
    if (ctx.dry_run()) {
        // The operation's own checks are not made here: the plan shows what was asked.
        ctx.status(fmt::format("DRY-RUN: would run daily sync for {}:", args.issue_id));
        if (request.minutes != 0)
            ctx.status(fmt::format("- log {} minutes ({})", request.minutes,
                                   request.work.empty() ? request.comment : request.work));
        if (!request.comment.empty()) ctx.status(fmt::format("- add comment: {}", request.comment));
        if (!request.state.empty()) ctx.status(fmt::format("- set state to {}", request.state));
        return;
    }
    std::vector<std::string> completed;
    try {
        completed = api::daily_sync(client, args.issue_id, request);
    } catch (const api::DailySyncFailure& failure) {
        // Tell what already reached the service before reporting what stopped the rest.
        if (!failure.completed().empty()) {
            ctx.status(fmt::format("Partial sync for {}:", args.issue_id));
            for (const auto& step : failure.completed()) ctx.status("- " + step);
        }
        throw failure.error();
    }
    ctx.status(fmt::format("Daily sync completed for {}.", args.issue_id));
    for (const auto& step : completed) ctx.status("- " + step);
}

}  // namespace tolv::commands::issue::daily_sync
