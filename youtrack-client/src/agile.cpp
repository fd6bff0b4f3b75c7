/*
 * Agile boards and their sprints, addressed by name. A board name becomes its id by reading every
 * board, and a sprint name becomes its id by reading every sprint of that board. Creating or
 * updating a sprint runs in two steps: a prepare function checks the arguments, makes all the
 * lookups and builds the path and JSON body, and send_sprint_write then posts it. Every id placed
 * in a path goes through path_segment first.
 */
#include "youtrack_client/agile.hpp"

#include <fmt/format.h>

#include "youtrack_client/paging.hpp"
#include "youtrack_client/text.hpp"

namespace youtrack_client::api {

// Reads every page, so the result holds every board the service lists, each with only its id and
// name.
std::vector<models::AgileBoard> list_boards(Client& client) {
    return fetch_all_pages<models::AgileBoard>(client, "/api/agiles?fields=id,name");
}

// The name must match exactly, case included. When two boards share a name, the first one listed
// wins. Each call costs a full board listing.
models::AgileBoard resolve_board(Client& client, std::string_view name) {
    for (auto& board : list_boards(client)) {
        if (board.name == name) return std::move(board);
    }
    throw ApiError::board_not_found(std::string(name));
}

// path_segment checks and percent-encodes the board id, so an empty id, "." or ".." fails as
// ApiError::Invalid before any request is made.
std::vector<models::Sprint> fetch_all_sprints(Client& client, std::string_view board_id) {
    // `archived` is asked for as well: without it every sprint would read as not archived.
    const std::string path = fmt::format("/api/agiles/{}/sprints?fields={}", path_segment(board_id), SPRINT_FIELDS);
    return fetch_all_pages<models::Sprint>(client, path);
}

std::vector<models::Sprint> list_sprints(Client& client, std::string_view board_name) {
    const auto board = resolve_board(client, board_name);
    return fetch_all_sprints(client, board.id);
}

// Sets only the keys whose values are present, so a write carries only what the caller gave. With
// all three absent, the body is the empty object {}.
json::Value build_sprint_body(const std::optional<std::string>& name, std::optional<std::int64_t> start,
                              std::optional<std::int64_t> finish) {
    json::Value body = json::Value::object();
    if (name) body["name"] = *name;
    if (start) body["start"] = *start;
    if (finish) body["finish"] = *finish;
    return body;
}

SprintWrite prepare_create_sprint(Client& client, std::string_view board_name, const std::string& sprint_name,
                                  std::optional<std::int64_t> start, std::optional<std::int64_t> finish) {
    // A name made only of Unicode white space fails before any request. A name that passes is sent
    // untrimmed.
    if (trim_unicode(sprint_name).empty()) throw ApiError::invalid("sprint name is required");
    const auto board = resolve_board(client, board_name);
    return {fmt::format("/api/agiles/{}/sprints?fields={}", path_segment(board.id), SPRINT_FIELDS),
            build_sprint_body(sprint_name, start, finish)};
}

SprintWrite prepare_update_sprint(Client& client, std::string_view board_name, std::string_view sprint_name,
                                  const std::optional<std::string>& new_name, std::optional<std::int64_t> start,
                                  std::optional<std::int64_t> finish) {
    // This check comes first, so a call with nothing to change makes no request at all.
    if (!new_name && !start && !finish)
        throw ApiError::invalid("nothing to update: pass at least one of --name, --start, --finish");
    const auto board = resolve_board(client, board_name);
    const auto sprints = fetch_all_sprints(client, board.id);
    for (const auto& s : sprints) {
        // The first sprint listed with exactly this name is the one changed. Its id goes into the
        // path and also rides along with the write.
        if (s.name == sprint_name)
            return {fmt::format("/api/agiles/{}/sprints/{}?fields={}", path_segment(board.id), path_segment(s.id),
                                SPRINT_FIELDS),
                    build_sprint_body(new_name, start, finish), s.id};
    }
    throw ApiError::sprint_not_found(std::string(sprint_name), std::string(board_name));
}

models::Sprint send_sprint_write(Client& client, const SprintWrite& write) {
    return call([&] { return client.post_json<models::Sprint>(write.path, write.body, write.sprint_id); });
}

models::Sprint create_sprint(Client& client, std::string_view board_name, const std::string& sprint_name,
                             std::optional<std::int64_t> start, std::optional<std::int64_t> finish) {
    return send_sprint_write(client, prepare_create_sprint(client, board_name, sprint_name, start, finish));
}

models::Sprint update_sprint(Client& client, std::string_view board_name, std::string_view sprint_name,
                             const std::optional<std::string>& new_name, std::optional<std::int64_t> start,
                             std::optional<std::int64_t> finish) {
    return send_sprint_write(client,
                             prepare_update_sprint(client, board_name, sprint_name, new_name, start, finish));
}

}  // namespace youtrack_client::api
