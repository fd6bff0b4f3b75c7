/*
 * Builds the JSON document that describes a fake YouTrack's initial data, keeping users, projects,
 * boards with sprints, issues and articles as entries in top-level arrays of `doc_`. Fixture
 * appends the entries and hands out IssueBuilder and BoardBuilder for detail. Each builder holds
 * the fixture and an index into its array, so it stays usable after later appends grow that array.
 * Documents can also come whole from JSON or a file, and basic() builds a small ready-made data
 * set.
 */
#include "fake_youtrack/fixture.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

namespace fake_youtrack {

namespace {

// Returns the array under `key`, creating an empty one when the key is missing. A value there that
// is not an array is replaced by an empty array.
json& array_in(json& doc, const std::string& key) {
    if (!doc.contains(key) || !doc[key].is_array()) doc[key] = json::array();
    return doc[key];
}

constexpr std::int64_t kHour = 3600000;
constexpr std::int64_t kDay = 24 * kHour;

}  // namespace

// Field definitions, each with a name, a type string and its allowed values. State values also
// carry isResolved, which is true from "Can't Reproduce" onward. Assignee and Estimation list no
// values.
json default_project_fields() {
    auto values = [](std::initializer_list<std::pair<const char*, bool>> list) {
        json out = json::array();
        for (auto& [name, resolved] : list) out.push_back({{"name", name}, {"isResolved", resolved}});
        return out;
    };
    auto names = [](std::initializer_list<const char*> list) {
        json out = json::array();
        for (auto* name : list) out.push_back({{"name", name}});
        return out;
    };
    return json::array({
        {{"name", "Priority"}, {"type", "enum[1]"},
         {"values", names({"Show-stopper", "Critical", "Major", "Normal", "Minor"})}},
        {{"name", "Type"}, {"type", "enum[1]"},
         {"values", names({"Bug", "Cosmetics", "Exception", "Feature", "Task", "Usability Problem",
                           "Performance Problem", "Epic"})}},
        {{"name", "State"}, {"type", "state[1]"},
         {"values", values({{"Submitted", false}, {"Open", false}, {"In Progress", false},
                            {"To be discussed", false}, {"Reopened", false}, {"Can't Reproduce", true},
                            {"Duplicate", true}, {"Fixed", true}, {"Won't fix", true},
                            {"Incomplete", true}, {"Obsolete", true}, {"Verified", true}})}},
        {{"name", "Assignee"}, {"type", "user[1]"}},
        {{"name", "Estimation"}, {"type", "period"}},
    });
}

// ---- IssueBuilder ----

json& IssueBuilder::data() { return fixture_->doc_["issues"][index_]; }

// Reads the id that issue() assigned, so a test knows it before the fixture is loaded.
std::string IssueBuilder::id() const { return fixture_->doc_["issues"][index_]["idReadable"].get<std::string>(); }

IssueBuilder& IssueBuilder::summary(std::string text) {
    data()["summary"] = std::move(text);
    return *this;
}
IssueBuilder& IssueBuilder::description(std::string text) {
    data()["description"] = std::move(text);
    return *this;
}
IssueBuilder& IssueBuilder::reporter(std::string login) {
    data()["reporter"] = std::move(login);
    return *this;
}
IssueBuilder& IssueBuilder::created(std::int64_t ms) {
    data()["created"] = ms;
    return *this;
}
IssueBuilder& IssueBuilder::updated(std::int64_t ms) {
    data()["updated"] = ms;
    return *this;
}
IssueBuilder& IssueBuilder::resolved(std::int64_t ms) {
    data()["resolved"] = ms;
    return *this;
}
// Values go into the issue's "fields" object under the field's name, so setting the same field
// again replaces the earlier value.
IssueBuilder& IssueBuilder::field(std::string name, json value) {
    if (!data().contains("fields")) data()["fields"] = json::object();
    data()["fields"][name] = std::move(value);
    return *this;
}
IssueBuilder& IssueBuilder::in_sprint(std::string board, std::string sprint) {
    array_in(data(), "sprints").push_back({{"board", std::move(board)}, {"sprint", std::move(sprint)}});
    return *this;
}
IssueBuilder& IssueBuilder::comment(std::string author, std::string text, std::optional<std::int64_t> created) {
    json c = {{"author", std::move(author)}, {"text", std::move(text)}};
    if (created) c["created"] = *created;
    array_in(data(), "comments").push_back(std::move(c));
    return *this;
}
// Entries are appended, so several work items on one issue are kept in the order given.
IssueBuilder& IssueBuilder::work_item(std::string author, std::int64_t minutes, std::int64_t date, std::string text) {
    array_in(data(), "workItems")
        .push_back({{"author", std::move(author)}, {"minutes", minutes}, {"date", date}, {"text", std::move(text)}});
    return *this;
}
IssueBuilder& IssueBuilder::tag(std::string name) {
    array_in(data(), "tags").push_back(std::move(name));
    return *this;
}
IssueBuilder& IssueBuilder::link(std::string type, std::string direction, std::string other_issue) {
    array_in(data(), "links").push_back(
        {{"type", std::move(type)}, {"direction", std::move(direction)}, {"issue", std::move(other_issue)}});
    return *this;
}
IssueBuilder& IssueBuilder::attachment(std::string name, std::string content, std::string mime_type) {
    array_in(data(), "attachments")
        .push_back({{"name", std::move(name)}, {"content", std::move(content)}, {"mimeType", std::move(mime_type)}});
    return *this;
}

// ---- BoardBuilder ----

BoardBuilder& BoardBuilder::sprint(std::string name, std::optional<std::int64_t> start,
                                   std::optional<std::int64_t> finish, bool current, bool archived) {
    // Flags are written only when true, so an absent "current" or "archived" key means false.
    // Start and finish are left out when not given.
    json s = {{"name", std::move(name)}};
    if (start) s["start"] = *start;
    if (finish) s["finish"] = *finish;
    if (current) s["current"] = true;
    if (archived) s["archived"] = true;
    array_in(fixture_->document()["boards"][index_], "sprints").push_back(std::move(s));
    return *this;
}

// ---- Fixture ----

Fixture::Fixture() {
    // A new fixture starts with a token, the user "me" as the token's owner, and empty projects,
    // boards and issues.
    doc_ = {{"token", "perm:test-token"},
            {"me", "me"},
            {"users", json::array({{{"login", "me"}, {"fullName", "Me Myself"}, {"email", "me@example.com"}}})},
            {"projects", json::array()},
            {"boards", json::array()},
            {"issues", json::array()}};
}

// The document replaces the constructor's defaults entirely, so a document without "users" or "me"
// has none of them.
Fixture Fixture::from_json(json document) {
    if (!document.is_object()) throw std::runtime_error("a fixture must be a JSON object");
    Fixture f;
    f.doc_ = std::move(document);
    return f;
}

// A parse error is rethrown with the file's path. from_json's own error for a non-object is not a
// json::exception, so it passes through unchanged.
Fixture Fixture::from_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read fixture " + path.string());
    std::stringstream text;
    text << in.rdbuf();
    try {
        return from_json(json::parse(text.str()));
    } catch (const json::exception& e) {
        throw std::runtime_error("invalid fixture " + path.string() + ": " + e.what());
    }
}

Fixture Fixture::sample() { return from_file(std::filesystem::path(FAKE_YOUTRACK_DATA_DIR) / "sample.json"); }

Fixture Fixture::basic() {
    // Reference time in milliseconds. Sprint 1 runs from 14 days before it to one day before, and
    // Sprint 2 runs from it for 13 days and is the current one. The three issues become DEMO-1 to
    // DEMO-3 in this order.
    constexpr std::int64_t t0 = 1765000000000;
    Fixture f;
    f.user("alice", "Alice Archer", "alice@example.com").user("bob", "Bob Baker", "bob@example.com");
    f.project("DEMO", "Demo Project", "me");
    f.board("Demo Board", {"DEMO"})
        .sprint("Sprint 1", t0 - 14 * kDay, t0 - kDay)
        .sprint("Sprint 2", t0, t0 + 13 * kDay, true);
    f.issue("DEMO", "Login page crashes on empty password")
        .type("Bug").state("Open").priority("Major").assignee("me").estimation(120)
        .description("Steps: open /login, submit without a password.")
        .in_sprint("Demo Board", "Sprint 2")
        .comment("alice", "Reproduced on staging.", t0 + kHour)
        .work_item("me", 90, t0 + kDay, "Investigated the crash");
    f.issue("DEMO", "Export the issue list as CSV")
        .type("Feature").state("In Progress").priority("Normal").assignee("alice").estimation(480)
        .in_sprint("Demo Board", "Sprint 2");
    f.issue("DEMO", "Typo on the settings page")
        .type("Cosmetics").state("Fixed").priority("Minor").assignee("me")
        .in_sprint("Demo Board", "Sprint 1");
    return f;
}

Fixture& Fixture::token(std::string token) {
    doc_["token"] = std::move(token);
    return *this;
}

Fixture& Fixture::me(std::string login, std::string full_name) {
    // A login not yet among the users is added with `full_name` (the login itself when empty)
    // before it becomes the token's owner.
    bool known = false;
    for (const auto& u : array_in(doc_, "users")) {
        if (u.value("login", "") == login) known = true;
    }
    if (!known) user(login, std::move(full_name));
    doc_["me"] = std::move(login);
    return *this;
}

Fixture& Fixture::user(std::string login, std::string full_name, std::string email) {
    // Full name and email default to the login and "<login>@example.com". Logins are not checked
    // for duplicates, so adding one twice gives two entries.
    json u = {{"login", login}, {"fullName", full_name.empty() ? login : full_name}};
    u["email"] = email.empty() ? login + "@example.com" : email;
    array_in(doc_, "users").push_back(std::move(u));
    return *this;
}

Fixture& Fixture::project(std::string short_name, std::string name, std::string leader) {
    // The name defaults to the short name, and an empty leader leaves the key out.
    json p = {{"shortName", short_name}, {"name", name.empty() ? short_name : name}};
    if (!leader.empty()) p["leader"] = std::move(leader);
    array_in(doc_, "projects").push_back(std::move(p));
    return *this;
}

Fixture& Fixture::project_field(const std::string& short_name, json field) {
    // The field joins the first project with that short name. When no project has it,
    // std::invalid_argument is thrown.
    for (auto& p : array_in(doc_, "projects")) {
        if (p.value("shortName", "") == short_name) {
            array_in(p, "fields").push_back(std::move(field));
            return *this;
        }
    }
    throw std::invalid_argument("no project " + short_name);
}

IssueBuilder Fixture::issue(const std::string& project, std::string summary) {
    auto& issues = array_in(doc_, "issues");
    // The next number is one past the highest among the ids with this project's prefix. With
    // DEMO-1 and DEMO-3 present the new issue is DEMO-4, and a project's first issue is DEMO-1. A
    // matching id whose rest is not a number makes std::stoll throw.
    long long number = 0;
    const std::string prefix = project + "-";
    for (const auto& i : issues) {
        std::string id = i.value("idReadable", "");
        if (id.rfind(prefix, 0) == 0) number = std::max(number, std::stoll(id.substr(prefix.size())));
    }
    issues.push_back({{"idReadable", fmt::format("{}{}", prefix, number + 1)}, {"project", project},
                      {"summary", std::move(summary)}});
    // The builder keeps the index, not a reference, because a later push_back may move the array's
    // elements.
    return IssueBuilder(*this, issues.size() - 1);
}

BoardBuilder Fixture::board(std::string name, std::vector<std::string> projects) {
    auto& boards = array_in(doc_, "boards");
    // Projects are listed by short name. Sprints start empty and are added through the returned
    // BoardBuilder.
    boards.push_back({{"name", std::move(name)}, {"projects", projects}, {"sprints", json::array()}});
    return BoardBuilder(*this, boards.size() - 1);
}

Fixture& Fixture::article(std::string id_readable, std::string project, std::string summary, std::string content) {
    array_in(doc_, "articles").push_back({{"idReadable", std::move(id_readable)}, {"project", std::move(project)},
                                          {"summary", std::move(summary)}, {"content", std::move(content)}});
    return *this;
}

// Appends to any top-level array by name, creating it when missing, for collections that have no
// builder of their own.
Fixture& Fixture::add(const std::string& collection, json entry) {
    array_in(doc_, collection).push_back(std::move(entry));
    return *this;
}

}  // namespace fake_youtrack
