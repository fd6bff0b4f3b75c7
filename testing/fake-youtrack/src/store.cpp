#include "fake_youtrack/store.hpp"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "fake_youtrack/query.hpp"

namespace fake_youtrack {

namespace {

// Entity id prefixes, after the service's own numbering of entity types.
enum IdType : int {
    kProject = 0,
    kUser = 1,
    kIssue = 2,
    kComment = 4,
    kTag = 6,
    kAttachment = 8,
    kWorkItemType = 53,
    kCustomField = 58,
    kBundle = 63,
    kBundleElement = 67,
    kProjectField = 92,
    kLinkType = 114,
    kWorkItem = 115,
    kAgile = 124,
    kSprint = 125,
    kPeriod = 151,
    kVcsServer = 173,
    kVcsProcessor = 174,
    kArticle = 186,
    kTextValue = 194,
};

struct FieldKind {
    std::string issue_type;    // $type of the IssueCustomField
    std::string project_type;  // $type of the ProjectCustomField
    std::string bundle_type;   // empty when the field has no value bundle
    std::string element_type;
    bool multi = false;
    bool user = false;
    bool period = false;
    bool text = false;
};

FieldKind field_kind(const std::string& type) {
    auto bundle = [&](const std::string& stem, const std::string& issue_stem, bool multi) {
        return FieldKind{(multi ? "Multi" : "Single") + issue_stem + "IssueCustomField",
                         stem + "ProjectCustomField", stem + "Bundle", stem + "BundleElement", multi};
    };
    if (type == "state[1]") return {"StateIssueCustomField", "StateProjectCustomField", "StateBundle", "StateBundleElement"};
    if (type == "enum[1]") return bundle("Enum", "Enum", false);
    if (type == "enum[*]") return bundle("Enum", "Enum", true);
    if (type == "version[1]") return bundle("Version", "Version", false);
    if (type == "version[*]") return bundle("Version", "Version", true);
    if (type == "build[1]") return bundle("Build", "Build", false);
    if (type == "build[*]") return bundle("Build", "Build", true);
    if (type == "ownedField[1]") return bundle("Owned", "Owned", false);
    if (type == "ownedField[*]") return bundle("Owned", "Owned", true);
    if (type == "user[1]" || type == "user[*]") {
        bool multi = type == "user[*]";
        return {multi ? "MultiUserIssueCustomField" : "SingleUserIssueCustomField", "UserProjectCustomField",
                "UserBundle", "User", multi, true};
    }
    if (type == "period") return {"PeriodIssueCustomField", "PeriodProjectCustomField", "", "PeriodValue", false, false, true};
    if (type == "text") return {"TextIssueCustomField", "TextProjectCustomField", "", "TextFieldValue", false, false, false, true};
    if (type == "date") return {"DateIssueCustomField", "SimpleProjectCustomField", "", ""};
    if (type == "integer" || type == "float" || type == "string" || type == "date and time") {
        return {"SimpleIssueCustomField", "SimpleProjectCustomField", "", ""};
    }
    throw FixtureError("unknown custom field type '" + type + "'");
}


const char* empty_text(const std::string& name, const FieldKind& kind) {
    if (kind.user) return "Unassigned";
    if (name == "State") return "No state";
    if (name == "Priority") return "No priority";
    if (name == "Type") return "No type";
    return "No value";
}

std::string str(const json& obj, const char* key, std::string fallback = {}) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return fallback;
    if (!it->is_string()) throw FixtureError(fmt::format("'{}' must be a text in {}", key, obj.dump()));
    return it->get<std::string>();
}

std::int64_t num(const json& obj, const char* key, std::int64_t fallback) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return fallback;
    if (!it->is_number_integer()) throw FixtureError(fmt::format("'{}' must be an integer in {}", key, obj.dump()));
    return it->get<std::int64_t>();
}

json opt_num(const json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    if (!it->is_number_integer()) throw FixtureError(fmt::format("'{}' must be an integer in {}", key, obj.dump()));
    return *it;
}

bool flag(const json& obj, const char* key) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_boolean() && it->get<bool>();
}

const json& array_of(const json& obj, const char* key) {
    static const json empty = json::array();
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return empty;
    if (!it->is_array()) throw FixtureError(fmt::format("'{}' must be an array", key));
    return *it;
}

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

json comments_field() { return {{"id", "comments"}, {"name", "comments"}, {"$type", "PredefinedFilterField"}}; }

constexpr std::int64_t kBaseTime = 1765000000000;  // 2025-12-06, the default creation time
constexpr std::int64_t kDay = 86400000;

std::int64_t parse_period(const std::string& text) {
    std::int64_t total = 0, number = 0;
    bool have = false;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            number = number * 10 + (c - '0');
            have = true;
        } else if (c == ' ') {
            continue;
        } else {
            if (!have) throw std::invalid_argument("invalid period '" + text + "'");
            switch (c) {
                case 'w': total += number * 5 * 8 * 60; break;
                case 'd': total += number * 8 * 60; break;
                case 'h': total += number * 60; break;
                case 'm': total += number; break;
                default: throw std::invalid_argument("invalid period '" + text + "'");
            }
            number = 0;
            have = false;
        }
    }
    if (have) total += number;  // a bare number counts minutes
    return total;
}

}  // namespace

std::string period_presentation(std::int64_t minutes) {
    if (minutes <= 0) return "0m";
    std::int64_t weeks = minutes / (5 * 8 * 60);
    minutes %= 5 * 8 * 60;
    std::int64_t days = minutes / (8 * 60);
    minutes %= 8 * 60;
    std::int64_t hours = minutes / 60;
    minutes %= 60;
    std::string out;
    auto part = [&](std::int64_t n, char unit) {
        if (n == 0) return;
        if (!out.empty()) out += ' ';
        out += fmt::format("{}{}", n, unit);
    };
    part(weeks, 'w');
    part(days, 'd');
    part(hours, 'h');
    part(minutes, 'm');
    return out;
}

std::string Store::new_id(int type) { return fmt::format("{}-{}", type, next_id_[type]++); }

Store::Store(const Fixture& fixture) { load(fixture.document()); }

json Store::tag_named(const std::string& name) {
    auto found = std::find_if(tags.begin(), tags.end(), [&](const json& x) { return x["name"] == name; });
    if (found != tags.end()) return *found;
    tags.push_back({{"id", new_id(kTag)}, {"name", name}, {"$type", "IssueTag"}});
    return tags.back();
}

json Store::user_ref(std::string_view login) const {
    auto u = find_user(login);
    if (!u) throw FixtureError("unknown user '" + std::string(login) + "'");
    return users[*u];
}

json Store::issue_ref(std::size_t issue) const {
    const auto& d = issues[issue].data;
    return {{"id", d["id"]}, {"idReadable", d["idReadable"]}, {"summary", d["summary"]},
            {"resolved", d["resolved"]}, {"$type", "Issue"}};
}

json Store::sprint_ref(std::size_t sprint) const {
    const auto& d = sprints[sprint].data;
    return {{"id", d["id"]}, {"name", d["name"]}, {"$type", "Sprint"}};
}

void Store::load(const json& doc) {
    if (!doc.is_object()) throw FixtureError("a fixture is a JSON object");
    token_ = str(doc, "token", "perm:test-token");
    for (const auto& u : array_of(doc, "users")) {
        std::string login = str(u, "login");
        if (login.empty()) throw FixtureError("a user needs a login: " + u.dump());
        std::string full = str(u, "fullName", login);
        json user = {{"id", new_id(kUser)},
                     {"login", login},
                     {"fullName", full},
                     {"email", u.contains("email") ? u["email"] : json(login + "@example.com")},
                     {"ringId", fmt::format("00000000-0000-4000-8000-{:012}", users.size() + 1)},
                     {"avatarUrl", "/hub/api/rest/avatar/" + login},
                     {"banned", flag(u, "banned")},
                     {"guest", false},
                     {"online", false},
                     {"$type", "User"}};
        user_index_[user["id"].get<std::string>()] = users.size();
        user_index_[lower(login)] = users.size();
        users.push_back(std::move(user));
    }
    me_ = str(doc, "me");
    if (me_.empty() && !users.empty()) me_ = users.front()["login"].get<std::string>();
    if (!me_.empty() && !find_user(me_)) throw FixtureError("'me' names an unknown user '" + me_ + "'");

    const json& link_types_doc = doc.contains("linkTypes") ? doc["linkTypes"] : json(json::array({
        {{"name", "Relates"}, {"sourceToTarget", "relates to"}, {"targetToSource", "relates to"}, {"directed", false}},
        {{"name", "Depend"}, {"sourceToTarget", "depends on"}, {"targetToSource", "is required for"}, {"directed", true}},
        {{"name", "Duplicate"}, {"sourceToTarget", "duplicates"}, {"targetToSource", "is duplicated by"}, {"directed", true}},
        {{"name", "Subtask"}, {"sourceToTarget", "parent for"}, {"targetToSource", "subtask of"}, {"directed", true}, {"aggregation", true}},
    }));
    for (const auto& t : link_types_doc) {
        std::string name = str(t, "name");
        link_types.push_back({{"id", new_id(kLinkType)},
                              {"name", name},
                              {"localizedName", nullptr},
                              {"sourceToTarget", str(t, "sourceToTarget")},
                              {"localizedSourceToTarget", nullptr},
                              {"targetToSource", str(t, "targetToSource")},
                              {"localizedTargetToSource", nullptr},
                              {"directed", flag(t, "directed")},
                              {"aggregation", flag(t, "aggregation")},
                              {"readOnly", name == "Subtask"},
                              {"$type", "IssueLinkType"}});
    }
    for (const char* name : {"Development", "Testing", "Documentation"}) {
        work_item_types.push_back({{"id", new_id(kWorkItemType)}, {"name", name}, {"autoAttached", false},
                                   {"$type", "WorkItemType"}});
    }
    for (const auto& t : array_of(doc, "tags")) {
        tags.push_back({{"id", new_id(kTag)}, {"name", t.is_string() ? t.get<std::string>() : str(t, "name")},
                        {"$type", "IssueTag"}});
    }

    for (const auto& p : array_of(doc, "projects")) load_project(p);

    for (const auto& b : array_of(doc, "boards")) {
        StoredBoard board;
        json projects_json = json::array();
        for (const auto& pn : array_of(b, "projects")) {
            auto p = find_project(pn.get<std::string>());
            if (!p) throw FixtureError("board names an unknown project " + pn.dump());
            const auto& pd = projects[*p].data;
            projects_json.push_back({{"id", pd["id"]}, {"name", pd["name"]}, {"shortName", pd["shortName"]}, {"$type", "Project"}});
        }
        std::string owner = str(b, "owner", me_);
        board.data = {{"id", new_id(kAgile)},
                      {"name", str(b, "name")},
                      {"owner", owner.empty() ? json(nullptr) : user_ref(owner)},
                      {"projects", projects_json},
                      {"estimationField", {{"id", "58-5"}, {"name", "Estimation"}, {"$type", "CustomField"}}},
                      {"orphansAtTheTop", false},
                      {"hideOrphansSwimlane", false},
                      {"sprintsSettings", {{"id", new_id(108)}, {"isExplicit", true}, {"disableSprints", false},
                                           {"cardOnSeveralSprints", false}, {"$type", "SprintsSettings"}}},
                      {"$type", "Agile"}};
        std::size_t bi = boards.size();
        boards.push_back(std::move(board));
        for (const auto& s : array_of(b, "sprints")) {
            json body = s;
            std::size_t si = add_sprint(bi, body);
            if (flag(s, "current")) boards[bi].current = si;
        }
    }

    std::vector<std::pair<std::size_t, const json*>> pending_links;
    for (const auto& i : array_of(doc, "issues")) {
        load_issue(i);
        if (i.contains("links")) pending_links.emplace_back(issues.size() - 1, &i["links"]);
    }

    // Link groups: one per link type and direction, like the service lists them.
    std::vector<std::map<std::pair<std::size_t, std::string>, std::vector<std::size_t>>> linked(issues.size());
    for (auto& [from, links] : pending_links) {
        for (const auto& l : *links) {
            std::string type = str(l, "type", "Relates");
            auto t = std::find_if(link_types.begin(), link_types.end(), [&](const json& lt) {
                return lower(lt["name"].get<std::string>()) == lower(type);
            });
            if (t == link_types.end()) throw FixtureError("unknown link type '" + type + "'");
            std::size_t ti = static_cast<std::size_t>(t - link_types.begin());
            auto to = find_issue(str(l, "issue"));
            if (!to) throw FixtureError("link to unknown issue '" + str(l, "issue") + "'");
            bool directed = (*t)["directed"].get<bool>();
            std::string dir = directed ? str(l, "direction", "OUTWARD") : "BOTH";
            std::string back = dir == "OUTWARD" ? "INWARD" : dir == "INWARD" ? "OUTWARD" : "BOTH";
            linked[from][{ti, dir}].push_back(*to);
            linked[*to][{ti, back}].push_back(from);
        }
    }
    for (std::size_t ii = 0; ii < issues.size(); ++ii) issues[ii].links = std::move(linked[ii]);

    for (const auto& a : array_of(doc, "articles")) {
        auto p = find_project(str(a, "project"));
        if (!p) throw FixtureError("article in unknown project '" + str(a, "project") + "'");
        const auto& pd = projects[*p].data;
        std::string id_readable = str(a, "idReadable", fmt::format("{}-A-{}", pd["shortName"].get<std::string>(), articles.size() + 1));
        std::int64_t created = num(a, "created", kBaseTime);
        std::string reporter = str(a, "reporter", me_);
        articles.push_back({{"id", new_id(kArticle)},
                            {"idReadable", id_readable},
                            {"summary", str(a, "summary")},
                            {"content", str(a, "content")},
                            {"created", created},
                            {"updated", num(a, "updated", created)},
                            {"reporter", reporter.empty() ? json(nullptr) : user_ref(reporter)},
                            {"updatedBy", reporter.empty() ? json(nullptr) : user_ref(reporter)},
                            {"project", {{"id", pd["id"]}, {"name", pd["name"]}, {"shortName", pd["shortName"]}, {"$type", "Project"}}},
                            {"parentArticle", nullptr},
                            {"childArticles", json::array()},
                            {"hasChildren", false},
                            {"ordinal", static_cast<int>(articles.size())},
                            {"tags", json::array()},
                            {"attachments", json::array()},
                            {"comments", json::array()},
                            {"visibility", a.contains("visibility") ? a["visibility"] : json{{"$type", "UnlimitedVisibility"}}},
                            {"$type", "Article"}});
        for (const auto& t : array_of(a, "tags")) articles.back()["tags"].push_back(tag_named(t.get<std::string>()));
    }
    // Parents after all articles exist.
    std::size_t ai = 0;
    for (const auto& a : array_of(doc, "articles")) {
        std::string parent = str(a, "parent");
        if (!parent.empty()) {
            auto pi = find_article(parent);
            if (!pi) throw FixtureError("article parent '" + parent + "' is unknown");
            auto& pa = articles[*pi];
            articles[ai]["parentArticle"] = {{"id", pa["id"]}, {"idReadable", pa["idReadable"]},
                                             {"summary", pa["summary"]}, {"$type", "Article"}};
            pa["hasChildren"] = true;
            pa["childArticles"].push_back({{"id", articles[ai]["id"]}, {"idReadable", articles[ai]["idReadable"]},
                                           {"summary", articles[ai]["summary"]}, {"$type", "Article"}});
        }
        ++ai;
    }

    for (const auto& v : array_of(doc, "vcsServers")) {
        vcs_servers.push_back({{"id", new_id(kVcsServer)}, {"url", str(v, "url")}, {"$type", str(v, "type", "GiteaServer")}});
    }
    for (const auto& v : array_of(doc, "vcsProcessors")) {
        auto p = find_project(str(v, "project"));
        if (!p) throw FixtureError("VCS processor in unknown project '" + str(v, "project") + "'");
        std::string url = str(v, "server");
        auto srv = std::find_if(vcs_servers.begin(), vcs_servers.end(),
                                [&](const json& s) { return s["url"] == url; });
        if (srv == vcs_servers.end()) throw FixtureError("VCS processor names unknown server '" + url + "'");
        const auto& pd = projects[*p].data;
        vcs_processors.push_back({{"id", new_id(kVcsProcessor)},
                                  {"enabled", v.contains("enabled") ? flag(v, "enabled") : true},
                                  {"path", str(v, "path")},
                                  {"branchSpecification", str(v, "branchSpecification", "+:refs/heads/*")},
                                  {"committers", {{"id", "3-0"}, {"name", str(v, "committers", "All Users")}, {"$type", "UserGroup"}}},
                                  {"server", *srv},
                                  {"project", {{"id", pd["id"]}, {"shortName", pd["shortName"]}, {"$type", "Project"}}},
                                  {"addComments", true},
                                  {"lookupIssuesInBranchName", false},
                                  {"$type", str(v, "type", "GiteaChangesProcessor")}});
    }
    changed();
}

json Store::issue_links(std::size_t issue) const {
    const auto& linked = issues[issue].links;
    json groups = json::array();
    for (std::size_t ti = 0; ti < link_types.size(); ++ti) {
        const auto& lt = link_types[ti];
        std::vector<std::string> dirs = lt["directed"].get<bool>() ? std::vector<std::string>{"OUTWARD", "INWARD"}
                                                                   : std::vector<std::string>{"BOTH"};
        for (const auto& dir : dirs) {
            json list = json::array();
            if (auto it = linked.find({ti, dir}); it != linked.end()) {
                for (auto other : it->second) list.push_back(issue_ref(other));
            }
            std::string id = lt["id"].get<std::string>() + (dir == "INWARD" ? "t" : "s");
            groups.push_back({{"id", id}, {"direction", dir}, {"linkType", lt}, {"issues", list},
                              {"trimmedIssues", list}, {"$type", "IssueLink"}});
        }
    }
    return groups;
}

void Store::load_project(const json& p) {
    std::string short_name = str(p, "shortName");
    if (short_name.empty()) throw FixtureError("a project needs a shortName: " + p.dump());
    if (find_project(short_name)) throw FixtureError("project '" + short_name + "' is defined twice");
    std::string leader = str(p, "leader", me_);
    StoredProject project;
    project.data = {{"id", new_id(kProject)},
                    {"name", str(p, "name", short_name)},
                    {"shortName", short_name},
                    {"description", str(p, "description")},
                    {"archived", flag(p, "archived")},
                    {"leader", leader.empty() ? json(nullptr) : user_ref(leader)},
                    {"template", false},
                    {"iconUrl", nullptr},
                    {"$type", "Project"}};
    const json& fields = p.contains("fields") ? p["fields"] : default_project_fields();
    int ordinal = 0;
    for (const auto& f : fields) {
        std::string name = str(f, "name");
        std::string type = str(f, "type", "enum[1]");
        FieldKind kind = field_kind(type);
        // The global CustomField id is shared by every project's field of that name.
        std::string& cf_id = custom_field_ids_[name];
        if (cf_id.empty()) cf_id = new_id(kCustomField);
        json pcf = {{"id", new_id(kProjectField)},
                    {"field", {{"id", cf_id}, {"name", name}, {"localizedName", nullptr},
                               {"fieldType", {{"id", type}, {"$type", "FieldType"}}}, {"$type", "CustomField"}}},
                    {"canBeEmpty", !(name == "State" || name == "Type" || name == "Priority")},
                    {"emptyFieldText", empty_text(name, kind)},
                    {"isPublic", true},
                    {"ordinal", ordinal++},
                    {"$type", kind.project_type}};
        if (!kind.bundle_type.empty()) {
            json bundle = {{"id", new_id(kBundle)}, {"$type", kind.bundle_type}};
            if (!kind.user) {
                bundle["values"] = json::array();
                pcf["bundle"] = std::move(bundle);
                for (const auto& v : array_of(f, "values")) {
                    std::string vname = v.is_string() ? v.get<std::string>() : str(v, "name");
                    json element = bundle_value(projects.size(), pcf, vname);
                    json* stored = nullptr;
                    for (auto& e : pcf["bundle"]["values"]) {
                        if (e["id"] == element["id"]) stored = &e;
                    }
                    if (v.is_object() && stored != nullptr) {
                        (*stored)["description"] = v.contains("description") ? v["description"] : json(nullptr);
                        if (stored->contains("isResolved")) (*stored)["isResolved"] = flag(v, "isResolved");
                    }
                }
            } else {
                pcf["bundle"] = std::move(bundle);
            }
            pcf["defaultValues"] = json::array();
        }
        project.fields.push_back(std::move(pcf));
    }
    project.data["customFields"] = json::array();
    for (const auto& f : project.fields) project.data["customFields"].push_back(f);
    project_index_[project.data["id"].get<std::string>()] = projects.size();
    project_index_[short_name] = projects.size();
    projects.push_back(std::move(project));
}

// The bundle element named `name` of a bundle field, added to the bundle when missing.
json Store::bundle_value(std::size_t project, json& field, const std::string& name) {
    (void)project;
    auto& values = field["bundle"]["values"];
    for (const auto& v : values) {
        if (lower(v["name"].get<std::string>()) == lower(name)) return v;
    }
    FieldKind kind = field_kind(field["field"]["fieldType"]["id"].get<std::string>());
    json element = {{"id", new_id(kBundleElement)}, {"name", name}, {"localizedName", nullptr},
                    {"description", nullptr}, {"ordinal", static_cast<int>(values.size())}, {"archived", false}};
    if (kind.element_type == "StateBundleElement") element["isResolved"] = false;
    if (kind.element_type == "VersionBundleElement") {
        element["released"] = false;
        element["releaseDate"] = nullptr;
    }
    element["$type"] = kind.element_type;
    values.push_back(element);
    return element;
}

json* Store::project_field(std::size_t project, std::string_view name) {
    for (auto& f : projects[project].fields) {
        if (lower(f["field"]["name"].get<std::string>()) == lower(name)) return &f;
    }
    return nullptr;
}

json Store::make_value(std::size_t project, const json& field_const, const json& value) {
    json* field = project_field(project, field_const["field"]["name"].get<std::string>());
    if (field == nullptr) throw std::invalid_argument("no such field");
    FieldKind kind = field_kind((*field)["field"]["fieldType"]["id"].get<std::string>());
    auto one = [&](const json& v) -> json {
        if (kind.user) {
            std::string login = v.is_object() ? (v.contains("login") ? str(v, "login") : str(v, "id")) : v.get<std::string>();
            auto u = find_user(login);
            if (!u) throw std::invalid_argument("unknown user '" + login + "'");
            return users[*u];
        }
        if (!kind.bundle_type.empty()) {
            std::string name = v.is_object() ? str(v, "name") : v.get<std::string>();
            return bundle_value(project, *field, name);
        }
        if (kind.period) {
            std::int64_t minutes = 0;
            if (v.is_number_integer()) minutes = v.get<std::int64_t>();
            else if (v.is_string()) minutes = parse_period(v.get<std::string>());
            else if (v.is_object() && v.contains("minutes")) minutes = num(v, "minutes", 0);
            else if (v.is_object()) minutes = parse_period(str(v, "presentation"));
            return {{"id", new_id(kPeriod)}, {"minutes", minutes}, {"presentation", period_presentation(minutes)},
                    {"$type", "PeriodValue"}};
        }
        if (kind.text) {
            std::string text = v.is_object() ? str(v, "text") : v.get<std::string>();
            return {{"id", new_id(kTextValue)}, {"text", text}, {"markdownText", text}, {"$type", "TextFieldValue"}};
        }
        return v;
    };
    try {
        if (kind.multi) {
            json out = json::array();
            if (value.is_null()) return out;
            if (value.is_array()) {
                for (const auto& v : value) out.push_back(one(v));
            } else {
                out.push_back(one(value));
            }
            return out;
        }
        if (value.is_null()) return nullptr;
        return one(value);
    } catch (const json::exception& e) {
        throw std::invalid_argument(fmt::format("invalid value {} for field '{}'", value.dump(),
                                                (*field)["field"]["name"].get<std::string>()));
    }
}

void Store::load_issue(const json& i) {
    std::string id_readable = str(i, "idReadable");
    std::string project_name = str(i, "project");
    if (project_name.empty()) {
        auto dash = id_readable.rfind('-');
        if (dash == std::string::npos) throw FixtureError("an issue needs a project or an idReadable: " + i.dump());
        project_name = id_readable.substr(0, dash);
    }
    auto p = find_project(project_name);
    if (!p) throw FixtureError("issue in unknown project '" + project_name + "'");
    const auto& pd = projects[*p].data;
    std::int64_t number = 0;
    if (id_readable.empty()) {
        for (const auto& other : issues) {
            if (other.project == *p) number = std::max(number, other.data["numberInProject"].get<std::int64_t>());
        }
        ++number;
        id_readable = fmt::format("{}-{}", pd["shortName"].get<std::string>(), number);
    } else {
        auto dash = id_readable.rfind('-');
        try {
            number = std::stoll(id_readable.substr(dash + 1));
        } catch (const std::exception&) {
            throw FixtureError("invalid issue id '" + id_readable + "'");
        }
    }
    if (find_issue(id_readable)) throw FixtureError("issue '" + id_readable + "' is defined twice");
    std::size_t index = issues.size();
    std::int64_t created = num(i, "created", kBaseTime + static_cast<std::int64_t>(index) * 3600000);
    std::int64_t updated = num(i, "updated", created);
    std::string reporter = str(i, "reporter", me_);

    json custom = json::array();
    const json& given = i.contains("fields") ? i["fields"] : json::object();
    if (!given.is_object()) throw FixtureError("'fields' of an issue is an object of field name to value");
    for (auto it = given.begin(); it != given.end(); ++it) {
        if (!project_field(*p, it.key())) {
            throw FixtureError(fmt::format("issue {}: project {} has no field '{}'", id_readable,
                                           pd["shortName"].get<std::string>(), it.key()));
        }
    }
    bool resolved_state = false;
    for (auto& f : projects[*p].fields) {
        std::string name = f["field"]["name"].get<std::string>();
        FieldKind kind = field_kind(f["field"]["fieldType"]["id"].get<std::string>());
        json authored = nullptr;
        for (auto it = given.begin(); it != given.end(); ++it) {
            if (lower(it.key()) == lower(name)) authored = it.value();
        }
        if (authored.is_null() && !given.contains(name)) {
            if (name == "State") authored = "Submitted";
            else if (name == "Priority") authored = "Normal";
            else if (name == "Type") authored = "Bug";
        }
        json value;
        try {
            value = make_value(*p, f, authored);
        } catch (const std::invalid_argument& e) {
            throw FixtureError(fmt::format("issue {}: {}", id_readable, e.what()));
        }
        if (name == "State" && value.is_object() && value.value("isResolved", false)) resolved_state = true;
        json pcf_ref = {{"id", f["id"]}, {"$type", f["$type"]}};
        custom.push_back({{"id", f["id"]}, {"name", name}, {"projectCustomField", pcf_ref}, {"value", value},
                          {"$type", kind.issue_type}});
    }
    json resolved = opt_num(i, "resolved");
    if (resolved.is_null() && resolved_state) resolved = updated;

    json comments = json::array();
    for (const auto& c : array_of(i, "comments")) {
        std::int64_t c_created = num(c, "created", updated);
        std::string text = str(c, "text");
        comments.push_back({{"id", new_id(kComment)}, {"text", text}, {"textPreview", text},
                            {"created", c_created}, {"updated", opt_num(c, "updated")},
                            {"author", user_ref(str(c, "author", me_))}, {"deleted", false},
                            {"attachments", json::array()}, {"visibility", nullptr}, {"$type", "IssueComment"}});
    }
    json work_items = json::array();
    for (const auto& w : array_of(i, "workItems")) {
        std::int64_t minutes = num(w, "minutes", 0);
        std::int64_t date = num(w, "date", created);
        date -= ((date % kDay) + kDay) % kDay;  // the service keeps work dates at midnight UTC
        std::string author = str(w, "author", me_);
        json type = nullptr;
        if (std::string tn = str(w, "type"); !tn.empty()) {
            for (const auto& t : work_item_types) {
                if (t["name"] == tn) type = t;
            }
            if (type.is_null()) throw FixtureError("unknown work item type '" + tn + "'");
        }
        std::string text = str(w, "text");
        work_items.push_back({{"id", new_id(kWorkItem)}, {"author", user_ref(author)}, {"creator", user_ref(author)},
                              {"text", text}, {"textPreview", text}, {"type", type},
                              {"created", num(w, "created", date)}, {"updated", num(w, "created", date)},
                              {"duration", {{"id", new_id(kPeriod)}, {"minutes", minutes},
                                            {"presentation", period_presentation(minutes)}, {"$type", "DurationValue"}}},
                              {"date", date}, {"attributes", json::array()}, {"$type", "IssueWorkItem"}});
    }
    json issue_tags = json::array();
    for (const auto& t : array_of(i, "tags")) issue_tags.push_back(tag_named(t.get<std::string>()));
    json attachments = json::array();
    for (const auto& a : array_of(i, "attachments")) {
        std::string id = new_id(kAttachment);
        std::string name = str(a, "name", "file.txt");
        std::string content = str(a, "content");
        std::int64_t a_created = num(a, "created", created);
        auto dot = name.rfind('.');
        attachments.push_back({{"id", id}, {"name", name}, {"author", user_ref(str(a, "author", reporter))},
                               {"created", a_created}, {"updated", a_created},
                               {"size", static_cast<std::int64_t>(content.size())},
                               {"extension", dot == std::string::npos ? json(nullptr) : json(name.substr(dot + 1))},
                               {"charset", nullptr}, {"mimeType", str(a, "mimeType", "application/octet-stream")},
                               {"metaData", nullptr},
                               {"url", fmt::format("/api/files/{}?sign=c2lnbmF0dXJl&updated={}", id, a_created)},
                               {"thumbnailURL", nullptr}, {"removed", false}, {"draft", false},
                               {"visibility", nullptr}, {"comment", nullptr}, {"$type", "IssueAttachment"}});
        files[id] = content;
    }

    StoredIssue issue;
    issue.project = *p;
    issue.data = {{"id", new_id(kIssue)},
                  {"idReadable", id_readable},
                  {"numberInProject", number},
                  {"summary", str(i, "summary")},
                  {"description", i.contains("description") ? i["description"] : json(nullptr)},
                  {"created", created},
                  {"updated", updated},
                  {"resolved", resolved},
                  {"project", {{"id", pd["id"]}, {"name", pd["name"]}, {"shortName", pd["shortName"]}, {"$type", "Project"}}},
                  {"reporter", reporter.empty() ? json(nullptr) : user_ref(reporter)},
                  {"updater", reporter.empty() ? json(nullptr) : user_ref(reporter)},
                  {"customFields", std::move(custom)},
                  {"commentsCount", comments.size()},
                  {"comments", std::move(comments)},
                  {"tags", std::move(issue_tags)},
                  {"attachments", std::move(attachments)},
                  {"timeTracking", {{"id", new_id(kWorkItem)}, {"enabled", true}, {"workItems", std::move(work_items)},
                                    {"$type", "IssueTimeTracker"}}},
                  {"votes", 0},
                  {"isDraft", false},
                  {"visibility", {{"$type", "UnlimitedVisibility"}}},
                  {"$type", "Issue"}};
    issue_index_[issue.data["id"].get<std::string>()] = index;
    std::string upper = id_readable;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    issue_index_[upper] = index;
    issues.push_back(std::move(issue));
    reindex(index);

    for (const auto& s : array_of(i, "sprints")) {
        auto b = find_board_by_name(str(s, "board"));
        if (!b) throw FixtureError(fmt::format("issue {}: unknown board '{}'", id_readable, str(s, "board")));
        auto sp = find_sprint(*b, str(s, "sprint"));
        if (!sp) throw FixtureError(fmt::format("issue {}: unknown sprint '{}'", id_readable, str(s, "sprint")));
        if (std::find(issues[index].sprints.begin(), issues[index].sprints.end(), *sp) == issues[index].sprints.end()) {
            issues[index].sprints.push_back(*sp);
            sprints[*sp].issues.push_back(index);
        }
    }
}

void Store::reindex(std::size_t index) {
    auto& issue = issues[index];
    const auto& d = issue.data;
    issue.resolved = !d["resolved"].is_null();
    issue.assignee.clear();
    issue.values.clear();
    for (const auto& cf : d["customFields"]) {
        std::string name = lower(cf["name"].get<std::string>());
        auto& list = issue.values[name];
        auto add = [&](const json& v) {
            if (v.is_object()) {
                if (v.contains("login")) list.push_back(lower(v["login"].get<std::string>()));
                else if (v.contains("name")) list.push_back(lower(v["name"].get<std::string>()));
                else if (v.contains("presentation")) list.push_back(lower(v["presentation"].get<std::string>()));
                else if (v.contains("text")) list.push_back(lower(v["text"].get<std::string>()));
            } else if (v.is_string()) {
                list.push_back(lower(v.get<std::string>()));
            } else if (!v.is_null()) {
                list.push_back(v.dump());
            }
        };
        const auto& value = cf["value"];
        if (value.is_array()) {
            for (const auto& v : value) add(v);
        } else {
            add(value);
        }
        if (name == "assignee" && !list.empty()) issue.assignee = list.front();
    }
    issue.text = lower(d["summary"].get<std::string>());
    if (d["description"].is_string()) issue.text += "\n" + lower(d["description"].get<std::string>());
}

std::optional<std::size_t> Store::find_user(std::string_view key) const {
    if (auto it = user_index_.find(std::string(key)); it != user_index_.end()) return it->second;
    if (auto it = user_index_.find(lower(key)); it != user_index_.end()) return it->second;
    return std::nullopt;
}

std::optional<std::size_t> Store::find_issue(std::string_view key) const {
    std::string upper(key);
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (auto it = issue_index_.find(std::string(key)); it != issue_index_.end()) return it->second;
    if (auto it = issue_index_.find(upper); it != issue_index_.end()) return it->second;
    return std::nullopt;
}

std::optional<std::size_t> Store::find_project(std::string_view key) const {
    if (auto it = project_index_.find(std::string(key)); it != project_index_.end()) return it->second;
    return std::nullopt;
}

std::optional<std::size_t> Store::find_board(std::string_view id) const {
    for (std::size_t i = 0; i < boards.size(); ++i) {
        if (boards[i].data["id"] == id) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> Store::find_board_by_name(std::string_view name) const {
    for (std::size_t i = 0; i < boards.size(); ++i) {
        if (boards[i].data["name"] == name) return i;
    }
    for (std::size_t i = 0; i < boards.size(); ++i) {
        if (lower(boards[i].data["name"].get<std::string>()) == lower(name)) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> Store::find_sprint(std::size_t board, std::string_view key) const {
    for (auto s : boards[board].sprints) {
        if (sprints[s].data["id"] == key || sprints[s].data["name"] == key) return s;
    }
    for (auto s : boards[board].sprints) {
        if (lower(sprints[s].data["name"].get<std::string>()) == lower(key)) return s;
    }
    return std::nullopt;
}

std::optional<std::size_t> Store::find_article(std::string_view key) const {
    for (std::size_t i = 0; i < articles.size(); ++i) {
        if (articles[i]["id"] == key || articles[i]["idReadable"] == key) return i;
    }
    return std::nullopt;
}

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

json Store::user_json(std::size_t user, bool as_me) const {
    json out = users[user];
    if (as_me) out["$type"] = "Me";
    return out;
}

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

bool Store::matches(const StoredIssue& issue, const std::vector<QueryTerm>& terms,
                    const std::set<std::string>& field_names) const {
    const std::string me = lower(me_);
    auto has_value = [&](const std::string& field, const std::string& value) {
        auto it = issue.values.find(field);
        if (it == issue.values.end()) return false;
        return std::find(it->second.begin(), it->second.end(), value) != it->second.end();
    };
    auto is_field = [&](const std::string& name) { return field_names.count(name) > 0; };
    const auto& pd = projects[issue.project].data;
    for (const auto& t : terms) {
        std::string v = lower(t.value);
        switch (t.kind) {
            case QueryTerm::Kind::Unresolved:
                if (issue.resolved) return false;
                break;
            case QueryTerm::Kind::Resolved:
                if (!issue.resolved) return false;
                break;
            case QueryTerm::Kind::Hash: {
                if (lower(pd["shortName"].get<std::string>()) == v) break;
                bool any = false;
                for (const auto& [name, values] : issue.values) {
                    if (std::find(values.begin(), values.end(), v) != values.end()) any = true;
                }
                if (!any) return false;
                break;
            }
            case QueryTerm::Kind::Board: {
                auto b = find_board_by_name(t.name);
                if (!b) return false;
                auto s = find_sprint(*b, t.value);
                if (!s) return false;
                if (std::find(issue.sprints.begin(), issue.sprints.end(), *s) == issue.sprints.end()) return false;
                break;
            }
            case QueryTerm::Kind::Word: {
                if (lower(issue.data["idReadable"].get<std::string>()) == v) break;
                if (issue.text.find(v) == std::string::npos) return false;
                break;
            }
            case QueryTerm::Kind::Attribute: {
                const std::string& n = t.name;
                std::string who = v == "me" ? me : v;
                if (n == "for" || n == "assignee") {
                    if (v == "unassigned") {
                        if (!issue.assignee.empty()) return false;
                    } else if (issue.assignee != who) {
                        return false;
                    }
                } else if (n == "project" || n == "in") {
                    if (lower(pd["shortName"].get<std::string>()) != v && lower(pd["name"].get<std::string>()) != v) return false;
                } else if (n == "reporter" || n == "by") {
                    const auto& r = issue.data["reporter"];
                    if (r.is_null() || lower(r["login"].get<std::string>()) != who) return false;
                } else if (n == "issue id" || n == "id") {
                    if (lower(issue.data["idReadable"].get<std::string>()) != v) return false;
                } else if (n == "tag") {
                    bool any = false;
                    for (const auto& tag : issue.data["tags"]) {
                        if (lower(tag["name"].get<std::string>()) == v) any = true;
                    }
                    if (!any) return false;
                } else if (n == "summary") {
                    if (lower(issue.data["summary"].get<std::string>()).find(v) == std::string::npos) return false;
                } else if (n == "state" && (v == "unresolved" || v == "resolved")) {
                    if (issue.resolved != (v == "resolved")) return false;
                } else if (is_field(n)) {
                    if (v == "unassigned" || v == "null" || v == "empty") {
                        auto it = issue.values.find(n);
                        if (it != issue.values.end() && !it->second.empty()) return false;
                    } else if (!has_value(n, n == "assignee" ? who : v)) {
                        return false;
                    }
                }
                // Other names never get here: search() refuses them.
                break;
            }
        }
    }
    return true;
}

const std::vector<std::size_t>& Store::search(std::string_view query) {
    std::string key(query);
    if (auto it = search_cache_.find(key); it != search_cache_.end()) return it->second;
    auto terms = parse_query(query);
    std::set<std::string> field_names;
    for (const auto& p : projects) {
        for (const auto& f : p.fields) field_names.insert(lower(f["field"]["name"].get<std::string>()));
    }
    static const std::set<std::string> predefined = {"for", "assignee", "project", "in", "reporter", "by",
                                                     "issue id", "id", "tag", "summary", "state"};
    require_known_attributes(terms, [&](const std::string& name) {
        return predefined.count(name) > 0 || field_names.count(name) > 0;
    });
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < issues.size(); ++i) {
        if (!issues[i].deleted && matches(issues[i], terms, field_names)) out.push_back(i);
    }
    return search_cache_.emplace(std::move(key), std::move(out)).first->second;
}

std::size_t Store::add_sprint(std::size_t board, const json& body) {
    if (!body.is_object()) throw std::invalid_argument("a sprint is a JSON object");
    std::string name;
    if (auto it = body.find("name"); it != body.end() && it->is_string()) name = it->get<std::string>();
    auto blank = std::all_of(name.begin(), name.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    if (blank) throw std::invalid_argument("Sprint name is required");
    for (auto s : boards[board].sprints) {
        if (sprints[s].data["name"] == name) throw std::invalid_argument("Sprint with name \"" + name + "\" already exists");
    }
    auto time = [&](const char* key) -> json {
        auto it = body.find(key);
        if (it == body.end() || it->is_null()) return nullptr;
        if (!it->is_number_integer()) throw std::invalid_argument(std::string(key) + " must be a timestamp in milliseconds");
        return *it;
    };
    StoredSprint sprint;
    sprint.board = board;
    sprint.data = {{"id", new_id(kSprint)},
                   {"name", name},
                   {"goal", body.contains("goal") && body["goal"].is_string() ? body["goal"] : json(nullptr)},
                   {"start", time("start")},
                   {"finish", time("finish")},
                   {"archived", body.contains("archived") && body["archived"].is_boolean() ? body["archived"].get<bool>() : false},
                   {"isDefault", false},
                   {"$type", "Sprint"}};
    std::size_t index = sprints.size();
    sprints.push_back(std::move(sprint));
    boards[board].sprints.push_back(index);
    if (auto prev = body.find("previousSprint"); prev != body.end() && prev->is_object()) {
        std::string key = prev->contains("id") ? (*prev)["id"].get<std::string>() : (*prev).value("name", "");
        if (auto ps = find_sprint(board, key)) {
            auto moving = sprints[*ps].issues;
            for (auto i : moving) {
                if (!issues[i].resolved) move_to_sprint(i, index);
            }
        }
    }
    changed();
    return index;
}

void Store::update_sprint(std::size_t sprint, const json& body) {
    if (!body.is_object()) throw std::invalid_argument("a sprint is a JSON object");
    auto& d = sprints[sprint].data;
    for (const char* key : {"name", "goal"}) {
        if (auto it = body.find(key); it != body.end()) {
            if (!it->is_string() && !it->is_null()) throw std::invalid_argument(std::string(key) + " must be a text");
            d[key] = *it;
        }
    }
    for (const char* key : {"start", "finish"}) {
        if (auto it = body.find(key); it != body.end()) {
            if (!it->is_number_integer() && !it->is_null()) throw std::invalid_argument(std::string(key) + " must be a timestamp in milliseconds");
            d[key] = *it;
        }
    }
    if (auto it = body.find("archived"); it != body.end() && it->is_boolean()) d["archived"] = *it;
    changed();
}

void Store::move_to_sprint(std::size_t issue, std::size_t sprint) {
    std::size_t board = sprints[sprint].board;
    auto& mine = issues[issue].sprints;
    json left = json::array();
    for (auto s : mine) {
        if (sprints[s].board == board && s != sprint) left.push_back(sprint_ref(s));
    }
    for (auto it = mine.begin(); it != mine.end();) {
        if (sprints[*it].board == board && *it != sprint) {
            auto& members = sprints[*it].issues;
            members.erase(std::remove(members.begin(), members.end(), issue), members.end());
            it = mine.erase(it);
        } else {
            ++it;
        }
    }
    if (std::find(mine.begin(), mine.end(), sprint) == mine.end()) {
        mine.push_back(sprint);
        sprints[sprint].issues.push_back(issue);
        log_activity(issue, "SprintActivityItem", "SprintCategory",
                     {{"id", "sprint"}, {"name", "sprint"}, {"$type", "PredefinedFilterField"}},
                     json::array({sprint_ref(sprint)}), std::move(left), now_ms());
    }
    changed();
}

std::size_t Store::add_comment(std::size_t issue, std::string author_login, std::string text, std::int64_t created) {
    auto& d = issues[issue].data;
    d["comments"].push_back({{"id", new_id(kComment)}, {"text", text}, {"textPreview", text}, {"created", created},
                             {"updated", nullptr}, {"author", user_ref(author_login)}, {"deleted", false},
                             {"attachments", json::array()}, {"visibility", nullptr}, {"$type", "IssueComment"}});
    d["commentsCount"] = d["comments"].size();
    changed();
    return d["comments"].size() - 1;
}

void Store::set_field(std::size_t issue, std::string_view field_name, const json& value) {
    auto& is = issues[issue];
    json* field = project_field(is.project, field_name);
    if (field == nullptr) throw std::invalid_argument("Unknown field: " + std::string(field_name));
    json v = make_value(is.project, *field, value);
    json old = nullptr;
    for (auto& cf : is.data["customFields"]) {
        if (cf["id"] == (*field)["id"]) {
            old = cf["value"];
            cf["value"] = v;
        }
    }
    auto as_list = [](const json& x) { return x.is_null() ? json::array() : x.is_array() ? x : json::array({x}); };
    json activity_field = {{"id", (*field)["field"]["id"]}, {"name", (*field)["field"]["name"]},
                           {"customField", (*field)["field"]}, {"$type", "CustomFilterField"}};
    log_activity(issue, "CustomFieldActivityItem", "CustomFieldCategory", std::move(activity_field), as_list(v),
                 as_list(old), now_ms());
    if ((*field)["field"]["name"] == "State") {
        bool resolved = v.is_object() && v.value("isResolved", false);
        if (resolved && is.data["resolved"].is_null()) is.data["resolved"] = is.data["updated"];
        if (!resolved) is.data["resolved"] = nullptr;
    }
    reindex(issue);
    changed();
}

json Store::make_activity(std::size_t issue, std::size_t n, const std::string& type, const std::string& category,
                          json field, json added, json removed, std::int64_t timestamp,
                          const std::string& author_login) const {
    std::string login = author_login.empty() ? me_ : author_login;
    auto u = find_user(login);
    return {{"id", fmt::format("{}.{}-{}", issues[issue].data["id"].get<std::string>(), n, timestamp)},
            {"timestamp", timestamp},
            {"author", u ? users[*u] : json(nullptr)},
            {"category", {{"id", category}, {"$type", "ActivityCategory"}}},
            {"field", std::move(field)},
            {"target", issue_ref(issue)},
            {"targetMember", nullptr},
            {"added", std::move(added)},
            {"removed", std::move(removed)},
            {"$type", type}};
}

void Store::log_activity(std::size_t issue, const std::string& type, const std::string& category, json field,
                         json added, json removed, std::int64_t timestamp, const std::string& author_login) {
    json a = make_activity(issue, 1000 + issues[issue].activities.size(), type, category, std::move(field), std::move(added),
                           std::move(removed), timestamp, author_login);
    issues[issue].activities.push_back(std::move(a));
}

std::vector<json> Store::issue_activities(std::size_t index) const {
    const auto& d = issues[index].data;
    std::vector<json> out;
    std::size_t n = 0;
    out.push_back(make_activity(index, n++, "IssueCreatedActivityItem", "IssueCreatedCategory", nullptr, json::array(),
                                json::array(), d["created"].get<std::int64_t>(),
                                d["reporter"].is_null() ? std::string() : d["reporter"]["login"].get<std::string>()));
    for (const auto& c : d["comments"]) {
        out.push_back(make_activity(index, n++, "CommentActivityItem", "CommentsCategory", comments_field(), json::array({c}),
                                    json::array(), c["created"].get<std::int64_t>(), c["author"]["login"].get<std::string>()));
    }
    for (const auto& w : d["timeTracking"]["workItems"]) {
        out.push_back(make_activity(index, n++, "WorkItemActivityItem", "WorkItemCategory",
                                    {{"id", "workItems"}, {"name", "workItems"}, {"$type", "PredefinedFilterField"}},
                                    json::array({w}), json::array(), w["created"].get<std::int64_t>(),
                                    w["author"]["login"].get<std::string>()));
    }
    for (const auto& a : issues[index].activities) out.push_back(a);
    std::stable_sort(out.begin(), out.end(), [](const json& a, const json& b) {
        return a["timestamp"].get<std::int64_t>() < b["timestamp"].get<std::int64_t>();
    });
    return out;
}

const json& Store::issue_json(std::size_t issue, const Fields* fields, json& scratch) const {
    if (!requests(fields, "links")) return issues[issue].data;
    scratch = issues[issue].data;
    scratch.erase("$type");
    scratch["links"] = issue_links(issue);
    scratch["$type"] = "Issue";
    return scratch;
}

void Store::touch(std::size_t issue, std::int64_t now) {
    auto& d = issues[issue].data;
    d["updated"] = now;
    if (auto u = find_user(me_)) d["updater"] = users[*u];
    changed();
}

std::size_t Store::create_issue(std::size_t project, const std::string& summary, const json& description,
                                std::int64_t now) {
    json authored = {{"project", projects[project].data["shortName"]}, {"summary", summary}, {"description", description},
                     {"reporter", me_}, {"created", now}, {"updated", now}};
    load_issue(authored);
    std::size_t index = issues.size() - 1;
    changed();
    return index;
}

void Store::delete_issue(std::size_t issue) {
    auto& is = issues[issue];
    for (auto s : is.sprints) {
        auto& members = sprints[s].issues;
        members.erase(std::remove(members.begin(), members.end(), issue), members.end());
    }
    is.sprints.clear();
    is.deleted = true;
    std::string upper = is.data["idReadable"].get<std::string>();
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    issue_index_.erase(upper);
    issue_index_.erase(is.data["id"].get<std::string>());
    changed();
}

void Store::update_field(std::size_t issue, const json& entry) {
    auto& is = issues[issue];
    if (!entry.is_object()) throw std::invalid_argument("A custom field value must be an object");
    json* field = nullptr;
    if (auto n = entry.find("name"); n != entry.end() && n->is_string()) field = project_field(is.project, n->get<std::string>());
    if (field == nullptr) {
        if (auto id = entry.find("id"); id != entry.end()) {
            for (auto& f : projects[is.project].fields) {
                if (f["id"] == *id) field = &f;
            }
        }
    }
    if (field == nullptr) throw std::invalid_argument("Unknown custom field: " + entry.value("name", entry.value("id", std::string())));
    const std::string name = (*field)["field"]["name"].get<std::string>();
    FieldKind kind = field_kind((*field)["field"]["fieldType"]["id"].get<std::string>());
    if (auto t = entry.find("$type"); t != entry.end() && *t != kind.issue_type) {
        throw std::invalid_argument(fmt::format("Incompatible field type {} for field {}: {} expected", t->dump(), name, kind.issue_type));
    }
    json value = entry.contains("value") ? entry["value"] : json(nullptr);
    auto check_known = [&](const json& v) {
        if (kind.bundle_type.empty() || kind.user) return;
        std::string vname = v.is_object() ? v.value("name", "") : v.is_string() ? v.get<std::string>() : "";
        for (const auto& e : (*field)["bundle"]["values"]) {
            if (e["name"] == vname) return;
        }
        throw std::invalid_argument(fmt::format("Unknown value '{}' for field {}", vname, name));
    };
    if (value.is_array()) {
        for (const auto& v : value) check_known(v);
    } else if (!value.is_null()) {
        check_known(value);
    }
    set_field(issue, name, value);
}

}  // namespace fake_youtrack
