#pragma once
// Time tracking: the work items of issues, and the daily check for issues without any.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "youtrack_client/api.hpp"

namespace youtrack_client::api {

// Logs `minutes` of work with `description` on the issue (dated by the service). Checked before
// anything is sent: 0 minutes ("minutes must be positive"), then an empty description
// ("description is required"), both ApiError::Invalid.
void add_work_item(Client& client, std::string_view issue_id, std::uint32_t minutes, std::string_view description);

// Every work item of the issue, in the service's order (read page by page).
std::vector<models::WorkItemFull> list_work_items(Client& client, std::string_view issue_id);

void delete_work_item(Client& client, std::string_view issue_id, std::string_view work_item_id);

// An assigned issue whose work items could not be read, with the reason.
struct UncheckedIssue {
    std::string id_readable;
    std::string error;
};

struct WorkCheck {
    // "{idReadable}: {summary}" of each assigned issue without a work item in the window, in the
    // service's order of the issues.
    std::vector<std::string> missing;
    // Issues that could not be checked; a check with any of these proves nothing about them.
    std::vector<UncheckedIssue> unchecked;
};

// Checks every issue assigned to the token's owner for a work item dated in [start, end)
// (milliseconds since 1970). Only a failure to read the issue list fails the whole check; a
// failure for one issue is logged as a warning and that issue goes to `unchecked`.
WorkCheck check_work(Client& client, std::int64_t start, std::int64_t end);

}  // namespace youtrack_client::api
