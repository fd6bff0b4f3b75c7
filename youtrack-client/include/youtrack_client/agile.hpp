#pragma once
// Agile boards and their sprints. Commands name a board by its name; the service addresses it
// by id, so every operation that takes a board name looks the board up first.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "youtrack_client/api.hpp"

namespace youtrack_client::api {

// The attributes read of every sprint: all that the sprint record holds.
inline constexpr std::string_view SPRINT_FIELDS = "id,name,isCurrent,start,finish,archived";

// Every board of the service, in the service's order (read page by page).
std::vector<models::AgileBoard> list_boards(Client& client);

// The first board whose name equals `name` byte for byte; ApiError::BoardNotFound otherwise.
models::AgileBoard resolve_board(Client& client, std::string_view name);

// Every sprint of the board with that id, archived ones included, in the service's order.
std::vector<models::Sprint> fetch_all_sprints(Client& client, std::string_view board_id);

// resolve_board, then fetch_all_sprints.
std::vector<models::Sprint> list_sprints(Client& client, std::string_view board_name);

// {"name", "start", "finish"}, each present only when given.
json::Value build_sprint_body(const std::optional<std::string>& name, std::optional<std::int64_t> start,
                              std::optional<std::int64_t> finish);

// A sprint write, checked and with the board (and sprint) looked up, not yet sent: dry-run mode
// shows it instead of sending it.
struct SprintWrite {
    std::string path;
    json::Value body;
    std::string sprint_id;  // the sprint changed; empty for a new one
};

// The checks and look-ups of create_sprint and update_sprint, without the write.
SprintWrite prepare_create_sprint(Client& client, std::string_view board_name, const std::string& sprint_name,
                                  std::optional<std::int64_t> start, std::optional<std::int64_t> finish);
SprintWrite prepare_update_sprint(Client& client, std::string_view board_name, std::string_view sprint_name,
                                  const std::optional<std::string>& new_name, std::optional<std::int64_t> start,
                                  std::optional<std::int64_t> finish);
// Sends a prepared write once and returns the sprint as the service gives it back.
models::Sprint send_sprint_write(Client& client, const SprintWrite& write);

// Creates a sprint on the named board. A blank name fails with ApiError::Invalid before anything
// is sent; the name goes out as given.
models::Sprint create_sprint(Client& client, std::string_view board_name, const std::string& sprint_name,
                             std::optional<std::int64_t> start, std::optional<std::int64_t> finish);

// Changes the sprint named `sprint_name` (exact match) on the named board; only the values
// given are sent. With nothing to change it fails with ApiError::Invalid before anything is sent.
models::Sprint update_sprint(Client& client, std::string_view board_name, std::string_view sprint_name,
                             const std::optional<std::string>& new_name, std::optional<std::int64_t> start,
                             std::optional<std::int64_t> finish);

}  // namespace youtrack_client::api
