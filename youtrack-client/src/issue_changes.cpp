/*
 * Builds the JSON bodies for creating, editing, deleting, commenting on and commanding issues, and
 * sends them through the client. Creation first checks that the summary and project are not blank,
 * then turns the project short name into the project id. Only update_issue_fields and nothing else
 * here passes the issue as the changed record.
 */
#include "youtrack_client/issue_changes.hpp"

#include <fmt/format.h>

#include "youtrack_client/projects.hpp"
#include "youtrack_client/text.hpp"

namespace youtrack_client::api {

std::vector<json::Value> build_create_custom_fields(const CreateIssueRequest& request) {
    std::vector<json::Value> fields;
    // An entry only for a value that is not blank, sent trimmed.
    auto add = [&](const std::optional<std::string>& given, std::string_view name, std::string_view type,
                   std::string_view key) {
        if (!given) return;
        // Example: an issue type of "  Bug " is sent as "Bug", while "   " adds no entry.
        const std::string_view value = trim_unicode(*given);
        if (value.empty()) return;
        json::Value entry = json::Value::object();
        entry["name"] = std::string(name);
        entry["$type"] = std::string(type);
        // The value is keyed as each caller says: by "name" for the enum type and by "login" for
        // the assignee.
        entry["value"] = json::Value{{std::string(key), std::string(value)}};
        fields.push_back(std::move(entry));
    };
    add(request.issue_type, "Type", "SingleEnumIssueCustomField", "name");
    add(request.assignee, "Assignee", "SingleUserIssueCustomField", "login");
    return fields;
}

models::Issue create_issue(Client& client, const CreateIssueRequest& request) {
    // The trims only test for blankness: the values go out as typed.
    if (trim_unicode(request.summary).empty()) throw ApiError::invalid("summary is required");
    if (trim_unicode(request.project).empty()) throw ApiError::invalid("project short name is required");
    // The body names the project by this id, not by the short name the caller gave.
    const std::string project_id = resolve_project_id(client, request.project);

    json::Value body = json::Value::object();
    body["project"] = json::Value{{"id", project_id}};
    body["summary"] = request.summary;
    // An empty description is left out of the body rather than sent as "".
    if (!request.description.empty()) body["description"] = request.description;
    auto custom_fields = build_create_custom_fields(request);
    if (!custom_fields.empty()) body["customFields"] = std::move(custom_fields);

    const std::string path = fmt::format("/api/issues?fields={}", ISSUE_CHANGE_FIELDS);
    return call([&] { return client.post_json<models::Issue>(path, body); });
}

models::Issue update_issue_fields(Client& client, std::string_view issue_id, const std::optional<std::string>& summary,
                                  const std::optional<std::string>& description) {
    json::Value body = json::Value::object();
    // A field passed as nothing is left out of the body, while an empty string is sent as an empty
    // value.
    if (summary) body["summary"] = *summary;
    if (description) body["description"] = *description;
    const std::string path = fmt::format("/api/issues/{}?fields={}", path_segment(issue_id), ISSUE_CHANGE_FIELDS);
    return call([&] { return client.post_json<models::Issue>(path, body, client::ChangedRecord::issue(issue_id)); });
}

void delete_issue(Client& client, std::string_view issue_id) {
    const std::string path = fmt::format("/api/issues/{}", path_segment(issue_id));
    call([&] { client.delete_ignore(path); });
}

void add_comment(Client& client, std::string_view issue_id, std::string_view text) {
    const std::string path = fmt::format("/api/issues/{}/comments?fields=id,text", path_segment(issue_id));
    const json::Value body{{"text", std::string(text)}};
    call([&] { client.post_ignore(path, body); });
}

void apply_command(Client& client, std::string_view command, const std::vector<std::string>& issue_ids) {
    json::Value issues = json::Value::array();
    // Issues are named by their readable ids, and the whole list gets the one command in a single
    // request.
    for (const auto& id : issue_ids) issues.push_back(json::Value{{"idReadable", id}});
    json::Value body = json::Value::object();
    body["query"] = std::string(command);
    body["issues"] = std::move(issues);
    call([&] { client.post_ignore("/api/commands", body); });
}

void apply_command_one(Client& client, std::string_view command, std::string_view issue_id) {
    apply_command(client, command, {std::string(issue_id)});
}

}  // namespace youtrack_client::api
