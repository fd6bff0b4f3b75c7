/*
 * Builds YouTrack search text from optional filters, plus the command text that puts issues on a
 * board's sprint. Query terms are joined by single spaces in a fixed order: unresolved, assignee,
 * type, sprint.
 */
#include "youtrack_client/query.hpp"

#include <vector>

#include "youtrack_client/text.hpp"

namespace youtrack_client::query {

std::variant<std::string, QueryError> build_query(const std::optional<std::string>& sprint,
                                                  const std::optional<std::string>& assignee,
                                                  const std::optional<std::string>& issue_type,
                                                  const std::optional<std::string>& board, bool include_resolved) {
    std::vector<std::string> terms;
    if (!include_resolved) terms.emplace_back("#Unresolved");
    // An absent or empty assignee, or "me", all mean the current user, so the query always carries
    // some assignee term.
    if (!assignee || assignee->empty() || *assignee == "me") terms.emplace_back("for:me");
    else if (*assignee == "unassigned") terms.emplace_back("assignee: unassigned");
    else terms.push_back("for: " + *assignee);
    if (issue_type && !issue_type->empty()) terms.push_back("Type: " + *issue_type);
    if (sprint && !sprint->empty()) {
        // The board is trimmed of Unicode whitespace, and an absent or blank board is treated the
        // same way.
        const std::string_view b = board ? trim_unicode(*board) : std::string_view();
        // A sprint without a board returns the error instead of a partial query.
        if (b.empty()) return QueryError{std::string(SPRINT_NEEDS_BOARD)};
        // Board "Main" and sprint "S 3" give "Board Main: {S 3}"; neither value is escaped.
        terms.push_back("Board " + std::string(b) + ": {" + *sprint + "}");
    }
    std::string out;
    for (const auto& t : terms) {
        if (!out.empty()) out.push_back(' ');
        out += t;
    }
    // With every filter absent and include_resolved false, the result is "#Unresolved for:me".
    return out;
}

std::string build_apply_sprint_command(std::string_view board, std::string_view sprint) {
    // Board "Main" and sprint "Sprint 4" give "Board {Main} {Sprint 4}".
    return "Board {" + std::string(board) + "} {" + std::string(sprint) + "}";
}

}  // namespace youtrack_client::query
