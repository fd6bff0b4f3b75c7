#pragma once
// Test data for the fake YouTrack server.
//
// A fixture is a JSON document in a compact authoring form (logins and names instead of
// entity ids, custom-field values by name); the store turns it into YouTrack-shaped
// entities. `Fixture` builds that document in C++ for tests, or loads it from a file
// (data/sample.json is one). The format:
//
//   { "token": "perm:...", "me": "<login of the token's owner>",
//     "users":    [ {"login","fullName","email","banned"} ],
//     "projects": [ {"shortName","name","description","leader":"<login>","archived",
//                    "fields":[ {"name","type":"state[1]|enum[1]|enum[*]|user[1]|user[*]|period|
//                                version[1]|version[*]|build[1]|ownedField[1]|integer|float|string|date|text",
//                                "values":[ {"name","description","isResolved"} ]} ]} ],
//                    (a project without "fields" gets State, Priority, Type, Assignee, Estimation)
//     "boards":   [ {"name","projects":["DEMO"],"owner":"<login>",
//                    "sprints":[ {"name","goal","start","finish","archived","current"} ]} ],
//     "issues":   [ {"idReadable","summary","description","reporter","created","updated","resolved",
//                    "fields":{"State":"Open","Assignee":"alice","Estimation":120,...},
//                    "sprints":[ {"board","sprint"} ],
//                    "comments":[ {"author","text","created","updated"} ],
//                    "workItems":[ {"author","minutes","date","text","type"} ],
//                    "tags":["name"], "links":[ {"type","direction":"OUTWARD|INWARD|BOTH","issue"} ],
//                    "attachments":[ {"name","mimeType","content","author","created"} ]} ],
//     "linkTypes": [ {"name","sourceToTarget","targetToSource","directed","aggregation"} ],
//     "articles":  [ {"idReadable","project","summary","content","parent","reporter","created","updated",
//                    "tags":["name"],"visibility":{...}} ],
//     "vcsServers": [ {"url","type"} ],
//     "vcsProcessors": [ {"project","server":"<url>","path","type","enabled","branchSpecification",
//                         "committers":"<user group name>"} ] }
//
// Times are epoch milliseconds. An issue whose State value is a resolved one and that has
// no "resolved" time gets its "updated" time as resolution time.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fake_youtrack {

using json = nlohmann::ordered_json;

class Fixture;

// Adds details to one issue of a fixture; obtained from `Fixture::issue`.
class IssueBuilder {
public:
    IssueBuilder(Fixture& fixture, std::size_t index) : fixture_(&fixture), index_(index) {}

    std::string id() const;  // the readable id, e.g. "DEMO-3"

    IssueBuilder& summary(std::string text);
    IssueBuilder& description(std::string text);
    IssueBuilder& reporter(std::string login);
    IssueBuilder& created(std::int64_t ms);
    IssueBuilder& updated(std::int64_t ms);
    IssueBuilder& resolved(std::int64_t ms);
    // Any custom field: a value name, a login, minutes for a period, a number, or null.
    IssueBuilder& field(std::string name, json value);
    IssueBuilder& state(std::string name) { return field("State", std::move(name)); }
    IssueBuilder& priority(std::string name) { return field("Priority", std::move(name)); }
    IssueBuilder& type(std::string name) { return field("Type", std::move(name)); }
    IssueBuilder& assignee(std::string login) { return field("Assignee", std::move(login)); }
    IssueBuilder& unassigned() { return field("Assignee", nullptr); }
    IssueBuilder& estimation(std::int64_t minutes) { return field("Estimation", minutes); }
    IssueBuilder& in_sprint(std::string board, std::string sprint);
    IssueBuilder& comment(std::string author, std::string text, std::optional<std::int64_t> created = {});
    IssueBuilder& work_item(std::string author, std::int64_t minutes, std::int64_t date, std::string text);
    IssueBuilder& tag(std::string name);
    IssueBuilder& link(std::string type, std::string direction, std::string other_issue);
    IssueBuilder& attachment(std::string name, std::string content, std::string mime_type = "text/plain");

private:
    json& data();
    Fixture* fixture_;
    std::size_t index_;
};

// Adds sprints to one board of a fixture; obtained from `Fixture::board`.
class BoardBuilder {
public:
    BoardBuilder(Fixture& fixture, std::size_t index) : fixture_(&fixture), index_(index) {}
    BoardBuilder& sprint(std::string name, std::optional<std::int64_t> start = {},
                         std::optional<std::int64_t> finish = {}, bool current = false,
                         bool archived = false);

private:
    Fixture* fixture_;
    std::size_t index_;
};

class Fixture {
public:
    // Token "perm:test-token", owner "me" (Me Myself), no projects.
    Fixture();
    static Fixture from_json(json document);
    // Throws std::runtime_error naming the file when it cannot be read or parsed.
    static Fixture from_file(const std::filesystem::path& path);
    // data/sample.json of the source tree.
    static Fixture sample();
    // A small ready-made world: users me, alice, bob; project DEMO with issues DEMO-1..3;
    // board "Demo Board" with sprints "Sprint 1" and "Sprint 2" (current).
    static Fixture basic();

    Fixture& token(std::string token);
    Fixture& me(std::string login, std::string full_name = {});
    Fixture& user(std::string login, std::string full_name = {}, std::string email = {});
    Fixture& project(std::string short_name, std::string name = {}, std::string leader = {});
    // Replaces the project's custom fields (see the format above).
    Fixture& project_field(const std::string& short_name, json field);
    // Numbers the issue after the project's last one: "DEMO-1", "DEMO-2", ...
    IssueBuilder issue(const std::string& project, std::string summary);
    IssueBuilder issue_at(std::size_t index) { return IssueBuilder(*this, index); }
    BoardBuilder board(std::string name, std::vector<std::string> projects);
    Fixture& article(std::string id_readable, std::string project, std::string summary, std::string content);
    // Adds a raw entry to one of the top-level arrays ("linkTypes", "vcsServers", ...).
    Fixture& add(const std::string& collection, json entry);

    const json& document() const { return doc_; }
    json& document() { return doc_; }

private:
    friend class IssueBuilder;
    json doc_;
};

// The custom fields of a project without "fields": Priority, Type, State, Assignee, Estimation
// with the service's default values.
json default_project_fields();

// Appends `count` issues, generated deterministically from `seed`, over the fixture's
// projects, users and boards (realistic summaries, custom fields, sprints, comments and
// work items). With no projects, the standard DEMO/OPS/WEB world is added first.
// `open_and_mine` makes every issue unresolved and assigned to `me`, so that the default
// search "#Unresolved for:me" matches all of them.
void generate_issues(Fixture& fixture, std::size_t count, std::uint64_t seed = 1, bool open_and_mine = false);

// A world for the project commands: users me, alice (Alice Liddell), bob (an empty full
// name) and carol (Carol Danvers); `count` projects "P001", "P002", ... (leaders rotating,
// every seventh archived, every tenth without a leader, fields State (Open, Done) and
// Assignee), then "CORE" with a State bundle whose values carry descriptions and custom
// fields of several types (enum, user, period, version, integer, date, text), "Core" (the
// same short name in other case, without a State field) and "BARE" (no custom fields).
// VCS servers: a Gitea server "https://gitea.example.com" and a GitHub server stored as
// "https://github.com/". CORE has three processors: Gitea enabled with a branch pattern
// ("+:refs/heads/*") and committers "Developers", GitHub disabled, Gitea enabled on "wip" branches.
Fixture project_world(std::size_t count = 150);

// The world of data/sample.json without issues: projects DEMO, OPS, WEB, six users,
// three boards with sprints around `now_ms`, link types, articles, VCS servers.
Fixture standard_world(std::int64_t now_ms);

}  // namespace fake_youtrack
