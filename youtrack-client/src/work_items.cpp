/*
 * Records, lists and deletes time-tracking work items on issues, and checks which of the current
 * user's issues have no work item dated inside a time window. Each operation builds a URL with the
 * ids escaped by path_segment and an explicit fields list. It then either sends a write through
 * call or reads every page with fetch_all_pages. The check decodes issues and items into two small
 * local records, and registers them with json::Record so the pager can decode them.
 */
#include "youtrack_client/work_items.hpp"

#include <fmt/format.h>

#include "youtrack_client/log.hpp"
#include "youtrack_client/paging.hpp"

namespace youtrack_client::api {
namespace {

// Log target for the warnings that check_work writes.
constexpr std::string_view kTarget = "youtrack_client::api";

// What the daily check reads of an assigned issue and of a work item.
struct AssignedIssue {
    std::string id_readable;
    std::string summary;
};

struct WorkItemDateOnly {
    std::int64_t date = 0;
};

}  // namespace
}  // namespace youtrack_client::api

namespace youtrack_client::json {

template <>
struct Record<api::AssignedIssue> {
    static constexpr std::string_view name = "AssignedIssue";
    // Only idReadable is marked kRequired; summary and the work item's date are not.
    static constexpr auto fields = std::make_tuple(field("idReadable", &api::AssignedIssue::id_readable, kRequired),
                                                   field("summary", &api::AssignedIssue::summary));
};

template <>
struct Record<api::WorkItemDateOnly> {
    static constexpr std::string_view name = "WorkItemDateOnly";
    static constexpr auto fields = std::make_tuple(field("date", &api::WorkItemDateOnly::date));
};

}  // namespace youtrack_client::json

namespace youtrack_client::api {

void add_work_item(Client& client, std::string_view issue_id, std::uint32_t minutes, std::string_view description) {
    // Both checks run before anything is sent, so invalid input makes no request.
    if (minutes == 0) throw ApiError::invalid("minutes must be positive");
    if (description.empty()) throw ApiError::invalid("description is required");
    const std::string path = fmt::format(
        "/api/issues/{}/timeTracking/workItems?fields=date,duration(minutes),author(login),text", path_segment(issue_id));
    json::Value body = json::Value::object();
    // The duration goes as a presentation string, so 90 minutes is sent as "90m".
    body["duration"] = json::Value{{"presentation", fmt::format("{}m", minutes)}};
    body["text"] = std::string(description);
    // The fields in the URL shape the response, but post_ignore discards it.
    call([&] { client.post_ignore(path, body); });
}

std::vector<models::WorkItemFull> list_work_items(Client& client, std::string_view issue_id) {
    const std::string path = fmt::format(
        "/api/issues/{}/timeTracking/workItems?fields=id,date,duration(minutes,presentation),author(login,fullName),text",
        path_segment(issue_id));
    return fetch_all_pages<models::WorkItemFull>(client, path);
}

void delete_work_item(Client& client, std::string_view issue_id, std::string_view work_item_id) {
    const std::string path =
        fmt::format("/api/issues/{}/timeTracking/workItems/{}", path_segment(issue_id), path_segment(work_item_id));
    call([&] { client.delete_ignore(path); });
}

WorkCheck check_work(Client& client, std::int64_t start, std::int64_t end) {
    // The query for:me limits the list to issues assigned to the caller.
    const auto issues = fetch_all_pages<AssignedIssue>(client, "/api/issues?fields=idReadable,summary,updated&query=for:me");
    WorkCheck result;
    for (const auto& issue : issues) {
        // Each issue's work items are dropped once looked at: they leave the budget too.
        const client::MemoryBudget::Scope dropped(client.memory_budget());
        std::vector<WorkItemDateOnly> items;
        try {
            const std::string path =
                fmt::format("/api/issues/{}/timeTracking/workItems?fields=date", path_segment(issue.id_readable));
            items = fetch_all_pages<WorkItemDateOnly>(client, path);
        } catch (const client::MemoryBoundExceeded&) {
            throw;
        } catch (const Error& e) {
            log::warn(kTarget, "could not fetch work items for issue; skipping",
                      {{"issue", issue.id_readable}, {"error", e.message()}});
            // An issue that cannot be read goes to unchecked with its reason, never to missing.
            result.unchecked.push_back({issue.id_readable, e.message()});
            continue;
        }
        bool logged = false;
        for (const auto& item : items) {
            // The window includes start and excludes end: with start 1000 and end 2000, an item
            // dated 1000 counts and one dated 2000 does not. One item is enough.
            if (start <= item.date && item.date < end) {
                logged = true;
                break;
            }
        }
        // Entries read as "ID: summary".
        if (!logged) result.missing.push_back(fmt::format("{}: {}", issue.id_readable, issue.summary));
    }
    return result;
}

}  // namespace youtrack_client::api
