#pragma once
// The in-memory YouTrack behind the fake server. Entities are kept as YouTrack-shaped JSON
// (every object with its `$type`, all attributes present, null where unset) so that answers
// are projections of them; indexes beside the JSON keep lookups and searches cheap.
// Not thread-safe by itself: the server runs every handler under one lock.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_youtrack/fixture.hpp"
#include "fake_youtrack/projection.hpp"

namespace fake_youtrack {

using json = nlohmann::ordered_json;

// A fixture that does not make sense (unknown user, project, board...).
struct FixtureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct StoredProject {
    json data;                // Project
    std::vector<json> fields; // ProjectCustomField subtypes, with their bundles
};

struct StoredIssue {
    json data;                          // Issue with customFields, comments, links, ...
    std::size_t project = 0;
    std::vector<std::size_t> sprints;   // indexes into Store::sprints, in joining order
    // Search index, refreshed by Store::reindex.
    bool resolved = false;
    std::string assignee;                          // lower-case login, empty when unassigned
    std::map<std::string, std::vector<std::string>> values;  // lower-case field name -> lower-case value names
    std::string text;                              // lower-case summary + description
    bool deleted = false;
    // Built into answers on demand, to keep 10,000 issues small:
    std::map<std::pair<std::size_t, std::string>, std::vector<std::size_t>> links;  // (link type, direction) -> issues
    std::vector<json> activities;  // changes made through the API; creation, comments and work items are derived
};

struct StoredBoard {
    json data;                        // Agile without sprints/currentSprint (added on output)
    std::vector<std::size_t> sprints; // indexes into Store::sprints
    std::optional<std::size_t> current;
};

struct StoredSprint {
    json data;                        // Sprint without agile/issues/isCurrent (added on output)
    std::size_t board = 0;
    std::vector<std::size_t> issues;  // indexes into Store::issues
};

struct AppliedCommand {
    std::string query;
    std::vector<std::string> issues;  // readable ids
    std::string comment;
    // Always true: a command the fake cannot apply is answered with 400 and not recorded.
    bool applied = false;
};

class Store {
public:
    explicit Store(const Fixture& fixture);

    const std::string& token() const { return token_; }
    void set_token(std::string token) { token_ = std::move(token); }
    const std::string& me() const { return me_; }  // login of the token's owner

    // Lookups by entity id or by the readable key (login, readable id, short name, name).
    std::optional<std::size_t> find_user(std::string_view id_or_login) const;
    std::optional<std::size_t> find_issue(std::string_view id_or_readable) const;
    std::optional<std::size_t> find_project(std::string_view id_or_short_name) const;
    std::optional<std::size_t> find_board(std::string_view id) const;
    std::optional<std::size_t> find_board_by_name(std::string_view name) const;
    std::optional<std::size_t> find_sprint(std::size_t board, std::string_view id_or_name) const;
    std::optional<std::size_t> find_article(std::string_view id_or_readable) const;
    std::optional<std::size_t> find_attachment(std::string_view id, std::size_t* issue = nullptr) const;

    // Answers as the service builds them (unprojected).
    json user_json(std::size_t user, bool as_me = false) const;
    json board_json(std::size_t board) const;
    json sprint_json(std::size_t sprint, bool with_issues) const;
    // The issue as the service has it: the stored JSON, plus its link groups when `fields`
    // asks for "links" (then built into `scratch`).
    const json& issue_json(std::size_t issue, const Fields* fields, json& scratch) const;
    // IssueLink groups: one per link type and direction, empty ones included.
    json issue_links(std::size_t issue) const;
    // The whole history, oldest first.
    std::vector<json> issue_activities(std::size_t issue) const;

    // Issue search: the indexes of matching issues in store order. Results are cached per
    // query text until the next change. Throws QueryError for an attribute it does not know.
    const std::vector<std::size_t>& search(std::string_view query);

    // Changes.
    std::size_t add_sprint(std::size_t board, const json& body);  // throws std::invalid_argument
    void update_sprint(std::size_t sprint, const json& body);
    // Puts the issue into the sprint and out of the board's other sprints.
    void move_to_sprint(std::size_t issue, std::size_t sprint);
    std::size_t add_comment(std::size_t issue, std::string author_login, std::string text,
                            std::int64_t created);
    // Sets a custom field by value name (or login, or minutes); throws std::invalid_argument.
    void set_field(std::size_t issue, std::string_view field, const json& value);
    void touch(std::size_t issue, std::int64_t now);
    // A new issue reported by `me`, with the project's default field values.
    std::size_t create_issue(std::size_t project, const std::string& summary, const json& description,
                             std::int64_t now);
    // Removes the issue from every lookup, search and sprint.
    void delete_issue(std::size_t issue);
    // Applies one `customFields` entry of an update body ({"name"|"id", "$type", "value"}) the
    // way the service checks it: unknown field 400, wrong `$type` 400, unknown value 400.
    // Throws std::invalid_argument with the service-style description.
    void update_field(std::size_t issue, const json& entry);
    void reindex(std::size_t issue);
    // Appends an activity ({"id","timestamp","author","category","field","target","targetMember",
    // "added","removed","$type"}) to the issue's history; the author defaults to `me`.
    void log_activity(std::size_t issue, const std::string& type, const std::string& category, json field,
                      json added, json removed, std::int64_t timestamp, const std::string& author_login = {});
    void changed() { ++version_; search_cache_.clear(); }

    // Builds a custom-field value of the project's field from its authoring form.
    json make_value(std::size_t project, const json& field, const json& value);

    std::vector<json> users;
    std::vector<StoredProject> projects;
    std::vector<StoredIssue> issues;
    std::vector<StoredBoard> boards;
    std::vector<StoredSprint> sprints;
    std::vector<json> link_types;
    std::vector<json> tags;
    std::vector<json> articles;
    std::vector<json> vcs_servers;
    std::vector<json> vcs_processors;
    std::vector<json> work_item_types;
    std::vector<AppliedCommand> commands;
    std::map<std::string, std::string> files;  // attachment id -> content

    // A fresh entity id "<type>-<n>".
    std::string new_id(int type);

private:
    void load(const json& doc);
    void load_project(const json& p);
    void load_issue(const json& i);
    json user_ref(std::string_view login) const;
    // The tag of that name, created when there is none yet.
    json tag_named(const std::string& name);
    json issue_ref(std::size_t issue) const;
    json sprint_ref(std::size_t sprint) const;
    json* project_field(std::size_t project, std::string_view name);
    json bundle_value(std::size_t project, json& field, const std::string& name);
    bool matches(const StoredIssue& issue, const std::vector<struct QueryTerm>& terms,
                 const std::set<std::string>& field_names) const;
    json make_activity(std::size_t issue, std::size_t n, const std::string& type, const std::string& category, json field,
                       json added, json removed, std::int64_t timestamp, const std::string& author_login) const;

    std::string token_;
    std::string me_;
    std::unordered_map<std::string, std::size_t> user_index_;     // id and lower-case login
    std::unordered_map<std::string, std::size_t> issue_index_;    // id and upper-case readable id
    std::unordered_map<std::string, std::size_t> project_index_;  // id and short name
    std::unordered_map<std::string, std::string> custom_field_ids_;  // field name -> global CustomField id
    std::map<int, int> next_id_;
    std::uint64_t version_ = 0;
    std::unordered_map<std::string, std::vector<std::size_t>> search_cache_;
};

// "1w 2d 3h 30m" for an amount of minutes (8-hour days, 5-day weeks); "0m" for zero.
std::string period_presentation(std::int64_t minutes);

}  // namespace fake_youtrack
