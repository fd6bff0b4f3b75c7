#pragma once
// Changes to issues: create, update summary and description, delete, comment, and the
// service's command language. Every request here changes data and is sent exactly once.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "youtrack_client/api.hpp"

namespace youtrack_client::api {

// What `issue create` asks for; read only by `create_issue`.
struct CreateIssueRequest {
    std::string project;      // short name of the receiving project, as typed
    std::string summary;
    std::string description;  // empty: none
    std::optional<std::string> issue_type;
    std::optional<std::string> assignee;  // login
};

// The answer selection of the create and update requests.
inline constexpr std::string_view ISSUE_CHANGE_FIELDS =
    "idReadable,summary,customFields(name,value(login,fullName,presentation,name))";

// Creates the issue in the project named by its short name. A blank summary or project is
// refused before anything is sent; an unknown project fails with "project '{}' not found".
models::Issue create_issue(Client& client, const CreateIssueRequest& request);

// The "customFields" entries of a creation: Type first, then Assignee, each only when its
// value is not blank (values are sent trimmed).
std::vector<json::Value> build_create_custom_fields(const CreateIssueRequest& request);

// Replaces summary and/or description; a given empty text is sent as "". With neither the
// body is {} (the caller refuses that case).
models::Issue update_issue_fields(Client& client, std::string_view issue_id, const std::optional<std::string>& summary,
                                  const std::optional<std::string>& description);

void delete_issue(Client& client, std::string_view issue_id);

// The text goes as given: no trimming, an empty text is sent.
void add_comment(Client& client, std::string_view issue_id, std::string_view text);

// Applies a command text to every listed issue in one request; an empty list is sent as [].
void apply_command(Client& client, std::string_view command, const std::vector<std::string>& issue_ids);
void apply_command_one(Client& client, std::string_view command, std::string_view issue_id);

}  // namespace youtrack_client::api
