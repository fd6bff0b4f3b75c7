// Finding the store's entities by id or readable key, and the answers built from them.
#include "fake_youtrack/store.hpp"

#include <cctype>

#include "fake_youtrack/query.hpp"
#include "store_support.hpp"

namespace fake_youtrack {

using namespace store_detail;

// Resolves the login through find_user, so the exact key is tried first and then its lowercase
// form, and returns the whole stored user object at that index. An unknown login is not answered
// with null: it throws FixtureError with the login quoted in the message.
json Store::user_ref(std::string_view login) const {
    auto u = find_user(login);
    if (!u) throw FixtureError("unknown user '" + std::string(login) + "'");
    return users[*u];
}

// Builds the short issue reference that sprint_json lists: id, idReadable, summary and resolved
// copied from the stored data, with $type fixed to "Issue". The index is not range-checked, so
// callers must pass one obtained from find_issue or the sprint's issue list.
json Store::issue_ref(std::size_t issue) const {
    const auto& d = issues[issue].data;
    return {{"id", d["id"]}, {"idReadable", d["idReadable"]}, {"summary", d["summary"]},
            {"resolved", d["resolved"]}, {"$type", "Issue"}};
}

// The sprint counterpart of issue_ref, with only id and name; the index is likewise unchecked.
json Store::sprint_ref(std::size_t sprint) const {
    const auto& d = sprints[sprint].data;
    return {{"id", d["id"]}, {"name", d["name"]}, {"$type", "Sprint"}};
}

// Exact key first, then the lowercased key, so "JDoe" reaches an entry indexed under "jdoe" but
// never one indexed under "JDoe" when asked for "jdoe".
std::optional<std::size_t> Store::find_user(std::string_view key) const {
    if (auto it = user_index_.find(std::string(key)); it != user_index_.end()) return it->second;
    if (auto it = user_index_.find(lower(key)); it != user_index_.end()) return it->second;
    return std::nullopt;
}

// Exact key first, then the uppercased key, so a client asking for "demo-1" still finds "DEMO-1".
std::optional<std::size_t> Store::find_issue(std::string_view key) const {
    std::string upper(key);
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (auto it = issue_index_.find(std::string(key)); it != issue_index_.end()) return it->second;
    if (auto it = issue_index_.find(upper); it != issue_index_.end()) return it->second;
    return std::nullopt;
}

// Exact match only, with no case folding, unlike users and issues.
std::optional<std::size_t> Store::find_project(std::string_view key) const {
    if (auto it = project_index_.find(std::string(key)); it != project_index_.end()) return it->second;
    return std::nullopt;
}

// Linear scan for the first board whose JSON id equals the text; a non-string id never compares
// equal.
std::optional<std::size_t> Store::find_board(std::string_view id) const {
    for (std::size_t i = 0; i < boards.size(); ++i) {
        if (boards[i].data["id"] == id) return i;
    }
    return std::nullopt;
}

// Two passes so an exact name wins over a case-insensitive one: with boards "demo" and "Demo",
// asking for "Demo" picks the second even though the first comes earlier. The second pass reads
// the name with get<std::string>, which throws if a stored name is not a string.
std::optional<std::size_t> Store::find_board_by_name(std::string_view name) const {
    for (std::size_t i = 0; i < boards.size(); ++i) {
        if (boards[i].data["name"] == name) return i;
    }
    for (std::size_t i = 0; i < boards.size(); ++i) {
        if (lower(boards[i].data["name"].get<std::string>()) == lower(name)) return i;
    }
    return std::nullopt;
}

// Looks only at the sprints listed on the given board, never at other boards' sprints of the same
// name. The first pass accepts the id or the exact name, and the second pass accepts the name in
// any case. The board index is not checked.
std::optional<std::size_t> Store::find_sprint(std::size_t board, std::string_view key) const {
    for (auto s : boards[board].sprints) {
        if (sprints[s].data["id"] == key || sprints[s].data["name"] == key) return s;
    }
    for (auto s : boards[board].sprints) {
        if (lower(sprints[s].data["name"].get<std::string>()) == lower(key)) return s;
    }
    return std::nullopt;
}

// Matches the internal id or the readable id exactly, with no case folding.
std::optional<std::size_t> Store::find_article(std::string_view key) const {
    for (std::size_t i = 0; i < articles.size(); ++i) {
        if (articles[i]["id"] == key || articles[i]["idReadable"] == key) return i;
    }
    return std::nullopt;
}

// The result is the position inside that issue's attachments array, not a global number. The
// owning issue's index is written through the out-pointer only on a hit and only when one was
// given.
std::optional<std::size_t> Store::find_attachment(std::string_view id, std::size_t* issue) const {
    for (std::size_t i = 0; i < issues.size(); ++i) {
        const auto& list = issues[i].data["attachments"];
        for (std::size_t a = 0; a < list.size(); ++a) {
            if (list[a]["id"] == id) {
                if (issue != nullptr) *issue = i;
                return a;
            }
        }
    }
    return std::nullopt;
}

// Returns a copy, so relabelling $type to "Me" for the current-user answer never changes the
// stored user.
json Store::user_json(std::size_t user, bool as_me) const {
    json out = users[user];
    if (as_me) out["$type"] = "Me";
    return out;
}

// Erasing $type before adding fields and setting it last leaves it as the final key, matching the
// answers' order (e.g. {"login":"me","$type":"Me"}). Sprints are nested without their issues, and
// currentSprint is JSON null when the board has no current sprint.
json Store::board_json(std::size_t board) const {
    const auto& b = boards[board];
    json out = b.data;
    json list = json::array();
    for (auto s : b.sprints) list.push_back(sprint_json(s, false));
    out.erase("$type");
    out["sprints"] = std::move(list);
    out["currentSprint"] = b.current ? sprint_json(*b.current, false) : json(nullptr);
    out["$type"] = "Agile";
    return out;
}

// isCurrent compares the owning board's current index with this sprint. With with_issues, each
// issue is listed as an issue_ref and the StoredIssue resolved flags are counted. For example,
// three issues with one resolved give unresolvedIssuesCount 2.
json Store::sprint_json(std::size_t sprint, bool with_issues) const {
    const auto& s = sprints[sprint];
    const auto& b = boards[s.board];
    json out = s.data;
    out.erase("$type");
    out["isCurrent"] = b.current && *b.current == sprint;
    out["agile"] = {{"id", b.data["id"]}, {"name", b.data["name"]}, {"$type", "Agile"}};
    if (with_issues) {
        json list = json::array();
        std::int64_t unresolved = 0;
        for (auto i : s.issues) {
            list.push_back(issue_ref(i));
            if (!issues[i].resolved) ++unresolved;
        }
        out["unresolvedIssuesCount"] = unresolved;
        out["issues"] = std::move(list);
    }
    out["$type"] = "Sprint";
    return out;
}

}  // namespace fake_youtrack
