#pragma once
// Search texts of the service's query language.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace youtrack_client::query {

// The fixed failure text of build_query when a sprint filter has no board to go with it.
inline constexpr std::string_view SPRINT_NEEDS_BOARD =
    "a sprint filter needs a board: set one with `tolv config set board <name>`";

struct QueryError {
    std::string message;
};

// The search text for the list filters, or the fixed error text.
std::variant<std::string, QueryError> build_query(const std::optional<std::string>& sprint,
                                                  const std::optional<std::string>& assignee,
                                                  const std::optional<std::string>& issue_type,
                                                  const std::optional<std::string>& board, bool include_resolved);

// "Board {board} {sprint}": the command that moves issues to a sprint of a board.
std::string build_apply_sprint_command(std::string_view board, std::string_view sprint);

}  // namespace youtrack_client::query
