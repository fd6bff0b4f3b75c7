#include <fmt/format.h>

#include "youtrack_client/api.hpp"
#include "youtrack_client/log.hpp"
#include "youtrack_client/paging.hpp"
#include "youtrack_client/text.hpp"

namespace youtrack_client::api {
namespace {

constexpr std::string_view kTarget = "youtrack_client::api";

// Fills each issue's sprints, one request per issue. A failure is only a warning: the issue
// keeps its empty sprint list and the listing goes on, unless the command's memory is spent.
void fill_sprints(Client& client, std::vector<models::Issue>& issues) {
    for (auto& issue : issues) {
        try {
            // Paged like every whole collection: an issue can sit in more sprints than the
            // service hands out without "$top".
            const std::string path =
                fmt::format("/api/issues/{}/sprints?fields=id,name", path_segment(issue.id_readable));
            issue.sprints = fetch_all_pages<models::Sprint>(client, path);
        } catch (const client::MemoryBoundExceeded&) {
            throw;
        } catch (const Error& e) {
            log::warn(kTarget, "could not fetch sprints for issue; continuing",
                      {{"issue", issue.id_readable}, {"error", e.message()}});
        }
    }
}

std::string issues_path(std::string_view query) {
    return fmt::format("/api/issues?fields={}&query={}", ISSUE_LIST_FIELDS, percent_encode(query));
}

}  // namespace

std::vector<models::Issue> fetch_issues_page(Client& client, std::string_view query, std::optional<std::uint32_t> top,
                                             std::optional<std::uint32_t> skip) {
    std::string path = issues_path(query);
    if (top) path += fmt::format("&$top={}", *top);
    if (skip) path += fmt::format("&$skip={}", *skip);
    auto issues = call([&] { return client.get_json<std::vector<models::Issue>>(path); });
    fill_sprints(client, issues);
    return issues;
}

namespace {

void log_page(std::uint32_t skip, std::size_t len) {
    log::info(kTarget, "fetched issue page",
              {{"skip", std::to_string(skip)},
               {"page_size", std::to_string(PAGE_SIZE)},
               {"page_len", std::to_string(len)}});
}

void log_complete(std::size_t total) {
    log::info(kTarget, "issue search complete", {{"total", std::to_string(total)}});
}

// Reads every page of the search, 100 issues at a time, until a page comes back short.
std::vector<models::Issue> all_pages(Client& client, std::string_view query, bool log_progress) {
    auto result = fetch_all_pages<models::Issue>(
        client, issues_path(query), [&](std::vector<models::Issue>& page, std::uint32_t skip) {
            fill_sprints(client, page);
            if (log_progress) log_page(skip, page.size());
        });
    if (log_progress) log_complete(result.size());
    return result;
}

}  // namespace

std::vector<models::Issue> fetch_issues_all(Client& client, std::string_view query) {
    return all_pages(client, query, true);
}

void for_each_issue_page(Client& client, std::string_view query,
                         const std::function<void(std::vector<models::Issue>& page)>& take, bool log_progress) {
    std::size_t total = 0;
    for_each_page<models::Issue>(client, issues_path(query), [&](std::vector<models::Issue>& page, std::uint32_t skip) {
        fill_sprints(client, page);
        if (log_progress) log_page(skip, page.size());
        total += page.size();
        take(page);
    });
    if (log_progress) log_complete(total);
}

std::vector<models::Issue> fetch_issues(Client& client, std::string_view query) {
    return all_pages(client, query, false);
}

}  // namespace youtrack_client::api
