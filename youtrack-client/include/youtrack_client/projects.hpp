#pragma once
// Projects, the values of a project's State field, and the VCS processors that tie a project
// to a repository on a VCS server configured in the service.
//
// Projects are named by their short name, as users type it; every operation finds the project
// by listing all projects and comparing short names byte for byte, then uses the project's
// internal id in request paths. Nothing is cached: each operation repeats its look-ups.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "youtrack_client/api.hpp"
#include "youtrack_client/json_read.hpp"
#include "youtrack_client/models.hpp"

namespace youtrack_client::models {

// A VCS server configured globally in the service (only read).
struct VcsServer {
    std::string id;
    std::string url;
};

// One VCS processor of a project, flattened from the service's JSON by
// `api::parse_vcs_processor` (the nested server becomes `server_url` and `server_id`).
struct VcsProcessor {
    std::string id;
    std::string type;  // "$type"
    bool enabled = false;
    std::string path;
    std::string branch_spec;
    std::string committers;  // the name of the user group whose commits are processed
    std::string server_url;
    std::string server_id;
};

}  // namespace youtrack_client::models

namespace youtrack_client::json {

template <>
struct Record<models::VcsServer> {
    static constexpr std::string_view name = "VcsServer";
    static constexpr auto fields = std::make_tuple(field("id", &models::VcsServer::id, kNullAsEmpty),
                                                   field("url", &models::VcsServer::url, kNullAsEmpty));
};

// Drives the writer only (processors are built by `api::parse_vcs_processor`): "$type" and
// "serverId" are left out when empty.
template <>
struct Record<models::VcsProcessor> {
    static constexpr std::string_view name = "VcsProcessor";
    static constexpr auto fields = std::make_tuple(
        field("id", &models::VcsProcessor::id), field("$type", &models::VcsProcessor::type, kOmitIfEmpty),
        field("enabled", &models::VcsProcessor::enabled), field("path", &models::VcsProcessor::path),
        field("branchSpecification", &models::VcsProcessor::branch_spec),
        field("committers", &models::VcsProcessor::committers),
        field("serverUrl", &models::VcsProcessor::server_url),
        field("serverId", &models::VcsProcessor::server_id, kOmitIfEmpty));
};

}  // namespace youtrack_client::json

namespace youtrack_client::api {

inline constexpr std::string_view PROJECT_FIELDS =
    "id,shortName,name,description,archived,leader(id,login,fullName,email,banned)";
inline constexpr std::string_view PROJECT_STATE_FIELDS = "field(name),bundle(values(name,description,isResolved))";
inline constexpr std::string_view VCS_SERVER_FIELDS = "id,url";
// The processor type that `create_project_vcs_processor` creates.
inline constexpr std::string_view GITEA_PROCESSOR_TYPE = "GiteaChangesProcessor";

// ---- Projects ----------------------------------------------------------------------------------

// Every project, in the service's order.
std::vector<models::Project> list_projects(Client& client);
// The first project whose short name equals `short_name` byte for byte (case and blanks count);
// ApiError::Invalid "project '{}' not found" otherwise.
models::Project get_project(Client& client, std::string_view short_name);
// The internal id of that project (same look-up, same error).
std::string resolve_project_id(Client& client, std::string_view short_name);

// Every custom-field setting of the project with internal id `project_id`, as raw JSON values
// (one ProjectCustomField each), read with the attribute list `fields`.
std::vector<json::Value> list_project_custom_fields(Client& client, std::string_view project_id,
                                                    std::string_view fields);

// The values of the project's "State" field, in the service's order; empty when the project
// has no such field with a value list. A value that cannot be read fails with
// ApiError::Invalid "decode state value: {}".
std::vector<models::BundleValue> list_project_states(Client& client, std::string_view short_name);

// ---- VCS servers and processors ----------------------------------------------------------------

// "/api/admin/projects/{id}/plugins/vcsIntegrationSettings/processors" for a project's internal id.
std::string vcs_processors_path(std::string_view project_id);

// Never fails: missing or mistyped keys give empty texts and false.
models::VcsProcessor parse_vcs_processor(const json::Value& value);

// A processor request body; each key is present only when its argument is, in the order
// "$type", "server" ({"id"}), "path", "branchSpecification", "enabled". Nothing given: {}.
json::Value build_vcs_processor_body(std::optional<std::string_view> type, std::optional<std::string_view> server_id,
                                     std::optional<std::string_view> path,
                                     std::optional<std::string_view> branch_spec,
                                     std::optional<bool> enabled);

// The project's processors, in the service's order; empty when it has none.
std::vector<models::VcsProcessor> list_project_vcs_processors(Client& client, std::string_view short_name);
// The project's processor whose id equals `processor_id` byte for byte;
// ApiError::Invalid "VCS processor '{}' not found on project '{}'" otherwise.
models::VcsProcessor get_project_vcs_processor(Client& client, std::string_view short_name,
                                               std::string_view processor_id);

// The first configured server whose URL equals `url`, trailing "/" ignored on both sides.
models::VcsServer find_vcs_server(Client& client, std::string_view url);

// Creates a processor of GITEA_PROCESSOR_TYPE on the server configured under `server_url`.
// A blank path fails with "path is required" before any request.
models::VcsProcessor create_project_vcs_processor(Client& client, std::string_view short_name,
                                                  std::string_view server_url, std::string_view path,
                                                  std::optional<std::string_view> branch_spec,
                                                  bool enabled);
// Changes the given settings of an existing processor (an empty body when none is given).
models::VcsProcessor update_project_vcs_processor(Client& client, std::string_view short_name,
                                                  std::string_view processor_id,
                                                  std::optional<std::string_view> path,
                                                  std::optional<std::string_view> branch_spec,
                                                  std::optional<bool> enabled);
void delete_project_vcs_processor(Client& client, std::string_view short_name, std::string_view processor_id);

}  // namespace youtrack_client::api
