/*
 * Reads an issue's activity entries, filtered by category and by start and end bounds, stopping
 * after a given number of entries.
 */
#include "youtrack_client/history.hpp"

#include <fmt/format.h>

#include "youtrack_client/paging.hpp"
#include "youtrack_client/text.hpp"

namespace youtrack_client::api {

std::vector<models::Activity> list_issue_activities(Client& client, std::string_view issue_id,
                                                    const std::vector<std::string>& categories,
                                                    std::optional<std::int64_t> start, std::optional<std::int64_t> end,
                                                    std::size_t limit) {
    std::string path = fmt::format("/api/issues/{}/activities?fields={}", path_segment(issue_id), ACTIVITY_FIELDS);
    if (!categories.empty()) {
        std::string joined;
        for (const auto& c : categories) {
            // Puts a comma before every category except the first, even when the first is empty:
            // {"", "B"} gives ",B".
            if (!joined.empty() || &c != &categories.front()) joined += ',';
            joined += c;
        }
        // The joined categories are encoded together as the value of one query parameter.
        path += "&categories=" + percent_encode(joined);
    }
    if (start) path += fmt::format("&start={}", *start);
    if (end) path += fmt::format("&end={}", *end);

    // Pages of 100 whatever the limit: the limit only decides when to stop asking.
    std::size_t read = 0;
    auto activities = fetch_all_pages<models::Activity>(client, path, [&](std::vector<models::Activity>& page, std::uint32_t) {
        read += page.size();
        // The callback counts the entries read and stops asking once the limit is reached. With
        // limit 250, the pages bring 100, 200, then 300 entries, and the resize below trims the
        // overshoot. A limit of 0 still reads one page and returns none.
        return read < limit;
    });
    if (activities.size() > limit) activities.resize(limit);
    return activities;
}

}  // namespace youtrack_client::api
