#pragma once
// A day's routine on one issue in one call: log work, add a comment, set the state, each
// only when asked, in that order, stopping at the first step that fails.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "youtrack_client/api.hpp"

namespace youtrack_client::api {

// Emptiness is a length of zero: a text of spaces asks for its step.
struct DailySyncRequest {
    std::uint32_t minutes = 0;  // 0: no work item
    std::string comment;
    std::string state;
    std::string work;  // the work item's description; falls back to the comment
};

// The failure of `daily_sync`: the steps that reached the service before it, and the error of
// the step that failed (or of the argument check). Shown as that error alone.
class DailySyncFailure : public Error {
public:
    DailySyncFailure(std::vector<std::string> completed, ApiError error);

    const std::vector<std::string>& completed() const noexcept { return completed_; }
    const ApiError& error() const noexcept { return error_; }

private:
    std::vector<std::string> completed_;
    ApiError error_;
};

// The descriptions of the completed steps, in order ("logged {} minutes", "added comment",
// "set state to {}"). Throws DailySyncFailure; nothing done before a failure is undone.
std::vector<std::string> daily_sync(Client& client, std::string_view issue_id, const DailySyncRequest& request);

}  // namespace youtrack_client::api
