/*
 * Wraps the admin REST endpoints for projects, their custom fields and their VCS processors, built
 * on Client, fetch_all_pages and call. Every look-up by short name goes through get_project, which
 * lists all projects and scans them for an exact match, so each public call costs a full project
 * listing before its own request. Processor answers are picked apart by hand through the
 * null-tolerant member and text_member helpers, so absent or mistyped keys become empty strings or
 * false rather than errors. Create, update and delete first confirm that the project, server or
 * processor exists and throw ApiError::invalid if not, and only then build a body with
 * build_vcs_processor_body and send it.
 */
#include "youtrack_client/projects.hpp"

#include <fmt/format.h>

#include "youtrack_client/paging.hpp"
#include "youtrack_client/text.hpp"

namespace youtrack_client::api {
namespace {

using json::Value;

// The member `key` of `value`, or null when `value` is not an object or lacks the key.
const Value* member(const Value* value, std::string_view key) {
    if (value == nullptr || !value->is_object()) return nullptr;
    // find takes a std::string, so the key view is copied into one for the look-up.
    auto it = value->find(std::string(key));
    // The pointer points into `value`, so it stays usable only while that JSON value lives and is
    // not modified.
    return it == value->end() ? nullptr : &*it;
}

// An empty string stands for a null input, a missing key and a non-string value (a number, say)
// alike, so callers cannot tell these apart.
std::string text_member(const Value* value, std::string_view key) {
    const Value* v = member(value, key);
    return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

std::string_view without_trailing_slashes(std::string_view url) {
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    return url;
}

std::string processor_path(std::string_view project_id, std::string_view processor_id) {
    return vcs_processors_path(project_id) + "/" + path_segment(processor_id);
}

}  // namespace

// ---- Projects ----------------------------------------------------------------------------------

std::vector<models::Project> list_projects(Client& client) {
    // All pages are fetched and kept in memory; every project lookup in this file starts here.
    return fetch_all_pages<models::Project>(client, fmt::format("/api/admin/projects?fields={}", PROJECT_FIELDS));
}

models::Project get_project(Client& client, std::string_view short_name) {
    for (auto& project : list_projects(client)) {
        // The comparison is exact and case-sensitive, and the first match wins; the project is
        // moved out of the temporary list.
        if (project.short_name == short_name) return std::move(project);
    }
    // A missing project is reported as ApiError::invalid, the same kind of error as bad input.
    throw ApiError::invalid(fmt::format("project '{}' not found", short_name));
}

std::string resolve_project_id(Client& client, std::string_view short_name) {
    // Nothing is cached: each call lists all projects again.
    return get_project(client, short_name).id;
}

std::vector<json::Value> list_project_custom_fields(Client& client, std::string_view project_id,
                                                    std::string_view fields) {
    const std::string path =
        fmt::format("/api/admin/projects/{}/customFields?fields={}", path_segment(project_id), fields);
    // Entries are returned as raw JSON for the caller to pick apart with its own `fields`
    // selection.
    return fetch_all_pages<Value>(client, path);
}

std::vector<models::BundleValue> list_project_states(Client& client, std::string_view short_name) {
    const models::Project project = get_project(client, short_name);
    const auto entries = list_project_custom_fields(client, project.id, PROJECT_STATE_FIELDS);
    for (const auto& entry : entries) {
        // The nested member calls pass null through, so an entry without "field" or with a
        // non-object there gives null instead of throwing.
        const Value* name = member(member(&entry, "field"), "name");
        // Only the custom field named exactly "State" (case-sensitive) is used; every other entry
        // is skipped.
        if (name == nullptr || !name->is_string() || name->get<std::string>() != "State") continue;
        const Value* values = member(member(&entry, "bundle"), "values");
        // A State entry without a values array is skipped and the scan goes on, so a later State
        // entry can still supply the values.
        if (values == nullptr || !values->is_array()) continue;

        std::vector<models::BundleValue> states;
        for (const auto& v : *values) {
            try {
                states.push_back(json::from_value<models::BundleValue>(v));
            } catch (const json::JsonError& e) {
                // One undecodable value fails the whole list, with the JSON error rewrapped as
                // ApiError.
                throw ApiError::invalid(fmt::format("decode state value: {}", e.what()));
            }
        }
        // The first State entry that has a values array decides the result; later ones are never
        // looked at.
        return states;
    }
    // No usable State field gives an empty list, not an error.
    return {};
}

// ---- VCS servers and processors ----------------------------------------------------------------

std::string vcs_processors_path(std::string_view project_id) {
    return fmt::format("/api/admin/projects/{}/plugins/vcsIntegrationSettings/processors", path_segment(project_id));
}

models::VcsProcessor parse_vcs_processor(const json::Value& value) {
    models::VcsProcessor p;
    p.id = text_member(&value, "id");
    p.type = text_member(&value, "$type");
    const Value* enabled = member(&value, "enabled");
    // True only for a present JSON boolean true; an absent key, null or the string "true" all give
    // false.
    p.enabled = enabled != nullptr && enabled->is_boolean() && enabled->get<bool>();
    p.path = text_member(&value, "path");
    p.branch_spec = text_member(&value, "branchSpecification");
    // The service sends the committers as a user group; a text is kept as it is.
    const Value* committers = member(&value, "committers");
    // A group object yields its "name"; otherwise the field is read as text, and anything else
    // yields an empty string.
    p.committers = committers != nullptr && committers->is_object() ? text_member(committers, "name")
                                                                    : text_member(&value, "committers");
    const Value* server = member(&value, "server");
    // A missing server leaves `server` null, and text_member then gives "" for both the URL and
    // the id.
    p.server_url = text_member(server, "url");
    p.server_id = text_member(server, "id");
    return p;
}

json::Value build_vcs_processor_body(std::optional<std::string_view> type, std::optional<std::string_view> server_id,
                                     std::optional<std::string_view> path,
                                     std::optional<std::string_view> branch_spec,
                                     std::optional<bool> enabled) {
    // Each key is written only when its optional holds a value, so an empty optional leaves the
    // key out instead of sending null; enabled=false gives {"enabled": false}, while nullopt omits
    // the key.
    Value body = Value::object();
    if (type) body["$type"] = std::string(*type);
    // The server is sent as a nested object holding only its id.
    if (server_id) body["server"] = Value{{"id", std::string(*server_id)}};
    if (path) body["path"] = std::string(*path);
    if (branch_spec) body["branchSpecification"] = std::string(*branch_spec);
    if (enabled) body["enabled"] = *enabled;
    return body;
}

std::vector<models::VcsProcessor> list_project_vcs_processors(Client& client, std::string_view short_name) {
    const models::Project project = get_project(client, short_name);
    const std::string path =
        fmt::format("/api/admin/projects/{}?fields=plugins(vcsIntegrationSettings(processors({})))",
                    path_segment(project.id), VCS_PROCESSOR_FIELDS);
    const Value answer = call([&] { return client.get_json<Value>(path); });
    const Value* processors = member(member(member(&answer, "plugins"), "vcsIntegrationSettings"), "processors");
    std::vector<models::VcsProcessor> out;
    // If plugins, vcsIntegrationSettings or processors is absent, or processors is not an array,
    // the result is an empty list rather than an error.
    if (processors == nullptr || !processors->is_array()) return out;
    for (const auto& p : *processors) out.push_back(parse_vcs_processor(p));
    return out;
}

models::VcsProcessor get_project_vcs_processor(Client& client, std::string_view short_name,
                                               std::string_view processor_id) {
    for (auto& p : list_project_vcs_processors(client, short_name)) {
        // The first processor whose id matches exactly is returned.
        if (p.id == processor_id) return std::move(p);
    }
    throw ApiError::invalid(fmt::format("VCS processor '{}' not found on project '{}'", processor_id, short_name));
}

models::VcsServer find_vcs_server(Client& client, std::string_view url) {
    const auto servers =
        fetch_all_pages<models::VcsServer>(client, fmt::format("/api/admin/vcsServers?fields={}", VCS_SERVER_FIELDS));
    const std::string_view wanted = without_trailing_slashes(url);
    for (const auto& server : servers) {
        if (without_trailing_slashes(server.url) == wanted) return server;
    }
    throw ApiError::invalid(fmt::format(
        "VCS server '{}' is not configured in YouTrack; add it under Administration > Integrations > VCS first", url));
}

models::VcsProcessor create_project_vcs_processor(Client& client, std::string_view short_name,
                                                  std::string_view server_url, std::string_view path,
                                                  std::optional<std::string_view> branch_spec,
                                                  bool enabled) {
    // A path that is empty or only Unicode whitespace is rejected before any request is made.
    if (trim_unicode(path).empty()) throw ApiError::invalid("path is required");
    // The project is resolved first and then the server; either one throws if missing, so no POST
    // is sent.
    const models::Project project = get_project(client, short_name);
    const models::VcsServer server = find_vcs_server(client, server_url);
    // The type is always GITEA_PROCESSOR_TYPE, and the server is given by the id found above
    // rather than by its URL.
    const Value body = build_vcs_processor_body(GITEA_PROCESSOR_TYPE, server.id, path, branch_spec, enabled);
    const std::string target = fmt::format("{}?fields={}", vcs_processors_path(project.id), VCS_PROCESSOR_FIELDS);
    // The answer is decoded with the same parser as the listing, so the caller gets the stored
    // processor with its new id.
    return parse_vcs_processor(call([&] { return client.post_json<Value>(target, body); }));
}

// Update and delete refuse a processor id that cannot name a path segment before any look-up,
// so that nothing at all is sent for it.
models::VcsProcessor update_project_vcs_processor(Client& client, std::string_view short_name,
                                                  std::string_view processor_id,
                                                  std::optional<std::string_view> path,
                                                  std::optional<std::string_view> branch_spec,
                                                  std::optional<bool> enabled) {
    // The result is discarded; only its throwing matters.
    path_segment(processor_id);
    const models::Project project = get_project(client, short_name);
    // Its result is unused: it throws when the id is not among this project's processors, so the
    // POST below is never reached for such an id.
    get_project_vcs_processor(client, short_name, processor_id);
    // Type and server are never sent, so an update changes only the path, branch specification and
    // enabled flag that were given.
    const Value body = build_vcs_processor_body(std::nullopt, std::nullopt, path, branch_spec, enabled);
    const std::string target = fmt::format("{}?fields={}", processor_path(project.id, processor_id), VCS_PROCESSOR_FIELDS);
    return parse_vcs_processor(call([&] { return client.post_json<Value>(target, body, processor_id); }));
}

void delete_project_vcs_processor(Client& client, std::string_view short_name, std::string_view processor_id) {
    path_segment(processor_id);
    const models::Project project = get_project(client, short_name);
    // Throws when the processor is not on this project, so no DELETE is sent for it.
    get_project_vcs_processor(client, short_name, processor_id);
    const std::string target = processor_path(project.id, processor_id);
    call([&] { client.delete_ignore(target); });
}

}  // namespace youtrack_client::api
