/*
 * Runs the daily update of one issue as separate requests, in a fixed order: a work log, then a
 * comment, then a state change. After each success, step records a description of it. When a
 * step's ApiError escapes, it is wrapped in a DailySyncFailure with the descriptions so far, so
 * the caller can tell which changes were already made.
 */
#include "youtrack_client/daily_sync.hpp"

#include <fmt/format.h>

#include "youtrack_client/field_updates.hpp"
#include "youtrack_client/issue_changes.hpp"
#include "youtrack_client/work_items.hpp"

namespace youtrack_client::api {

DailySyncFailure::DailySyncFailure(std::vector<std::string> completed, ApiError error)
    : Error(error.message(), error.cause()), completed_(std::move(completed)), error_(std::move(error)) {}

std::vector<std::string> daily_sync(Client& client, std::string_view issue_id, const DailySyncRequest& request) {
    std::vector<std::string> completed;
    // completed is moved into the failure only when throwing, which leaves the function, so the
    // later push_back never sees a moved-from vector.
    auto step = [&](auto&& run, std::string description) {
        try {
            run();
        } catch (ApiError& e) {
            throw DailySyncFailure(std::move(completed), std::move(e));
        }
        completed.push_back(std::move(description));
    };

    // This check runs before any request, so an empty request sends nothing, and its failure
    // carries an empty completed list.
    if (request.minutes == 0 && request.comment.empty() && request.state.empty())
        throw DailySyncFailure({}, ApiError::invalid("nothing to do: provide --minutes, --comment, or --state"));

    if (request.minutes != 0) {
        // The work text falls back to the comment. With minutes 30, no work text and comment "x",
        // the work item gets "x" and "x" is also posted as a comment.
        const std::string& text = !request.work.empty() ? request.work : request.comment;
        if (text.empty())
            throw DailySyncFailure({}, ApiError::invalid("work log requires --work or --comment when --minutes is set"));
        step([&] { add_work_item(client, issue_id, request.minutes, text); },
             fmt::format("logged {} minutes", request.minutes));
    }
    if (!request.comment.empty()) step([&] { add_comment(client, issue_id, request.comment); }, "added comment");
    if (!request.state.empty())
        step([&] { update_state(client, issue_id, request.state); }, fmt::format("set state to {}", request.state));
    return completed;
}

}  // namespace youtrack_client::api
