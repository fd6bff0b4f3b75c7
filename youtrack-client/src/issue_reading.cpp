/*
 * Reads an issue and the data around it. inspect_issue fetches the issue itself as a hard read
 * whose failure propagates. Comments, work items, sprints and links are soft reads whose failures
 * become warnings in the result. The file also sends the sprint assignment command after checking
 * its names.
 */
#include "youtrack_client/issue_reading.hpp"

#include <fmt/format.h>

#include "youtrack_client/agile.hpp"
#include "youtrack_client/issue_changes.hpp"
#include "youtrack_client/paging.hpp"
#include "youtrack_client/query.hpp"
#include "youtrack_client/text.hpp"

namespace youtrack_client::api {
namespace {

// The answer of a custom-field read: an issue with nothing but its fields.
struct CustomFieldsOnly {
    std::vector<models::CustomField> custom_fields;
};

}  // namespace
}  // namespace youtrack_client::api

namespace youtrack_client::json {

// Tells the JSON decoder to read only customFields from the answer into the wrapper.
template <>
struct Record<api::CustomFieldsOnly> {
    static constexpr std::string_view name = "CustomFieldsOnly";
    static constexpr auto fields = std::make_tuple(field("customFields", &api::CustomFieldsOnly::custom_fields));
};

}  // namespace youtrack_client::json

namespace youtrack_client::api {

namespace {

// Runs one soft part of the inspection: a failure becomes "{part}: {why}" in the warnings.
template <class Read>
void soft(std::vector<std::string>& warnings, std::string_view part, Read&& read) {
    // MemoryBoundExceeded is passed on, and other non-Error exceptions are not caught. Any other
    // Error becomes a warning such as "comments: <message>", and that part of the result keeps its
    // default empty value.
    try {
        read();
    } catch (const client::MemoryBoundExceeded&) {
        throw;
    } catch (const Error& e) {
        warnings.push_back(fmt::format("{}: {}", part, e.message()));
    }
}

void refuse_braces(std::string_view what, std::string_view name) {
    // A brace anywhere in the name, as in "Sprint {1}", is refused before any request is sent.
    if (name.find_first_of("{}") != std::string_view::npos)
        throw ApiError::invalid(fmt::format("{} name '{}' contains a brace, which a command cannot carry", what, name));
}

}  // namespace

std::vector<models::CustomField> list_issue_custom_fields(Client& client, std::string_view issue_id) {
    const std::string path = fmt::format("/api/issues/{}?fields={}", path_segment(issue_id), ISSUE_CUSTOM_FIELD_FIELDS);
    // Only the fields are kept; the rest of the answer is discarded.
    return call([&] { return client.get_json<CustomFieldsOnly>(path).custom_fields; });
}

models::IssueInspect inspect_issue(Client& client, std::string_view issue_id) {
    // The id is encoded once and reused in the paths below. list_issue_sprints gets the raw id
    // because it encodes it itself.
    const std::string id = path_segment(issue_id);
    models::IssueInspect result;
    result.issue =
        call([&] { return client.get_json<models::Issue>(fmt::format("/api/issues/{}?fields={}", id, INSPECT_ISSUE_FIELDS)); });

    soft(result.warnings, "comments", [&] {
        result.comments = fetch_all_pages<models::IssueComment>(
            client, fmt::format("/api/issues/{}/comments?fields=id,created,updated,text,author(login,fullName)", id));
    });
    soft(result.warnings, "work items", [&] {
        result.work_items = fetch_all_pages<models::WorkItem>(
            client, fmt::format("/api/issues/{}/timeTracking/workItems?fields=date,duration(minutes,presentation),"
                                "author(login,fullName),text",
                                id));
    });
    soft(result.warnings, "sprints", [&] { result.sprints = list_issue_sprints(client, issue_id); });

    // The link groups are taken as plain values first, so that one group that does not decode
    // costs only itself.
    std::vector<json::Value> groups;
    soft(result.warnings, "links", [&] {
        groups = fetch_all_pages<json::Value>(
            client, fmt::format("/api/issues/{}/links?fields=linkType({}),issues(idReadable,summary,resolved)", id,
                                LINK_TYPE_FIELDS));
    });
    for (std::size_t n = 0; n < groups.size(); ++n) {
        try {
            // Example: if group 2 of 5 does not decode, the warning reads "links: skipped entry 2:
            // …" and the other four groups are kept.
            result.links.push_back(json::from_value<models::IssueLink>(groups[n]));
        } catch (const json::JsonError& e) {
            result.warnings.push_back(fmt::format("links: skipped entry {}: {}", n, e.message()));
        }
    }
    return result;
}

std::vector<models::Sprint> list_issue_sprints(Client& client, std::string_view issue_id) {
    return fetch_all_pages<models::Sprint>(
        client, fmt::format("/api/issues/{}/sprints?fields={}", path_segment(issue_id), SPRINT_FIELDS));
}

std::vector<models::IssueLinkType> list_issue_link_types(Client& client) {
    return fetch_all_pages<models::IssueLinkType>(client, fmt::format("/api/issueLinkTypes?fields={}", LINK_TYPE_FIELDS));
}

void set_issues_sprint(Client& client, std::string_view board, std::string_view sprint,
                       const std::vector<std::string>& issue_ids) {
    // Every check runs before the command is built, so an invalid request sends nothing.
    if (trim_unicode(board).empty()) throw ApiError::invalid("board name is required");
    if (trim_unicode(sprint).empty()) throw ApiError::invalid("sprint name is required");
    if (issue_ids.empty()) throw ApiError::invalid("at least one issue id is required");
    refuse_braces("board", board);
    refuse_braces("sprint", sprint);
    apply_command(client, query::build_apply_sprint_command(board, sprint), issue_ids);
}

}  // namespace youtrack_client::api
