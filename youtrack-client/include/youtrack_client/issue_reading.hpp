#pragma once
// Reads of one issue beyond the search: its custom fields with their types and values,
// everything the inspection shows, the sprints that hold an issue; the service's link types;
// moving issues into a sprint.
#include <string>
#include <string_view>
#include <vector>

#include "youtrack_client/api.hpp"

namespace youtrack_client::api {

// The attribute list of a custom-field read: enough of each value to show any kind of field.
inline constexpr std::string_view ISSUE_CUSTOM_FIELD_FIELDS =
    "customFields(name,value($type,name,presentation,fullName,login,minutes,text))";

// The issue's custom fields in the service's order, each value raw as sent.
std::vector<models::CustomField> list_issue_custom_fields(Client& client, std::string_view issue_id);

// The attributes of a link type: its name and the phrases of both directions.
inline constexpr std::string_view LINK_TYPE_FIELDS = "name,localizedName,sourceToTarget,targetToSource,directed";

// The issue with its comments, work items, sprints and link groups, each list whole (read page
// by page). Only the issue itself must be readable: a part that cannot be read leaves its list
// empty and adds a warning ("comments: ...", "work items: ...", "sprints: ...", "links: ...");
// a link group that does not decode is left out with "links: skipped entry {n}: {why}", n
// counting every group from 0.
models::IssueInspect inspect_issue(Client& client, std::string_view issue_id);

// Every sprint that holds the issue, in the service's order.
std::vector<models::Sprint> list_issue_sprints(Client& client, std::string_view issue_id);

// Every link type of the service, in the service's order.
std::vector<models::IssueLinkType> list_issue_link_types(Client& client);

// Moves the issues into the named sprint of the named board with one command for all of them.
// Refused before anything is sent (ApiError::Invalid): a blank board ("board name is
// required"), a blank sprint ("sprint name is required"), no ids ("at least one issue id is
// required"), and a board or sprint name holding a brace, which would end the name's braces
// in the command text and let the rest of the name act as further commands.
void set_issues_sprint(Client& client, std::string_view board, std::string_view sprint,
                       const std::vector<std::string>& issue_ids);

}  // namespace youtrack_client::api
