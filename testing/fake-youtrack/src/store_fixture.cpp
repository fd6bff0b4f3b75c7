// Loading a fixture into the store: users, link types, projects with their fields, boards and
// sprints, issues with their links, articles and VCS processors.
#include "fake_youtrack/store.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>

#include <fmt/format.h>

#include "fake_youtrack/query.hpp"
#include "store_support.hpp"

namespace fake_youtrack {

using namespace store_detail;

namespace {

// Picks the placeholder text a project field shows when empty. The user-kind check runs before the
// name checks, so a user-typed field named State still gets "Unassigned". Names are matched
// exactly and case-sensitively; any other field gets "No value".
const char* empty_text(const std::string& name, const FieldKind& kind) {
    if (kind.user) return "Unassigned";
    if (name == "State") return "No state";
    if (name == "Priority") return "No priority";
    if (name == "Type") return "No type";
    return "No value";
}

constexpr std::int64_t kBaseTime = 1765000000000;  // 2025-12-06, the default creation time
// Milliseconds in one day (24 × 3600 × 1000). Timestamps here are epoch milliseconds, and
// work-item dates are truncated with this value.
constexpr std::int64_t kDay = 86400000;

}  // namespace

// Reads an optional text member. A missing key or a JSON null yields the fallback. Any other
// non-string value, such as a number, throws FixtureError with the whole enclosing object dumped
// so the bad entry can be found.
std::string store_detail::str(const json& obj, const char* key, std::string fallback) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return fallback;
    if (!it->is_string()) throw FixtureError(fmt::format("'{}' must be a text in {}", key, obj.dump()));
    return it->get<std::string>();
}

// Same contract as str, for integers. A missing key or null gives the fallback, while a float such
// as 1.5 or a numeric string throws instead of being converted.
std::int64_t store_detail::num(const json& obj, const char* key, std::int64_t fallback) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return fallback;
    if (!it->is_number_integer()) throw FixtureError(fmt::format("'{}' must be an integer in {}", key, obj.dump()));
    return it->get<std::int64_t>();
}

// Like num, but it returns the integer as JSON and reports absence as a JSON null instead of
// taking a fallback. Callers store the result directly in fields such as "resolved" and "updated"
// that may be null.
json store_detail::opt_num(const json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    if (!it->is_number_integer()) throw FixtureError(fmt::format("'{}' must be an integer in {}", key, obj.dump()));
    return *it;
}

// Lenient on purpose: a missing key, null, or any non-boolean value (for example the string
// "true") all read as false. It never throws.
bool store_detail::flag(const json& obj, const char* key) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_boolean() && it->get<bool>();
}

// The static empty array lets callers iterate the result without checking for absence. Because the
// function returns a reference, that empty value must outlive every call, which is why it is
// static. A present value that is not an array throws, but the message names only the key.
const json& store_detail::array_of(const json& obj, const char* key) {
    static const json empty = json::array();
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return empty;
    if (!it->is_array()) throw FixtureError(fmt::format("'{}' must be an array", key));
    return *it;
}

// All loading happens in the constructor, so any FixtureError escapes from construction.
Store::Store(const Fixture& fixture) { load(fixture.document()); }

// Sections are loaded in a fixed order that later sections rely on. Users come first so me_ and
// user_ref can resolve logins, and projects come before boards, issues, articles and VCS
// processors, which look them up by name. Boards and sprints come before issues, which join
// sprints, and all issues come before links between them.
void Store::load(const json& doc) {
    if (!doc.is_object()) throw FixtureError("a fixture is a JSON object");
    // The token defaults to a fixed test value when the fixture has none.
    token_ = str(doc, "token", "perm:test-token");
    // Users are stored in fixture order. Their positions are what user_index_ maps to.
    for (const auto& u : array_of(doc, "users")) {
        std::string login = str(u, "login");
        if (login.empty()) throw FixtureError("a user needs a login: " + u.dump());
        std::string full = str(u, "fullName", login);
        // The ringId suffix is the one-based position, zero-padded to 12 digits, so the first user
        // ends in 000000000001.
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
        // Both keys point at the position the user is about to take, before push_back. A second
        // user with the same login (any case) overwrites the login entry, so lookups by login find
        // the later user.
        user_index_[user["id"].get<std::string>()] = users.size();
        user_index_[lower(login)] = users.size();
        users.push_back(std::move(user));
    }
    // Without an explicit "me", the first user becomes the current user. If there are no users,
    // me_ stays empty, and every reporter, owner or leader that defaults to it is stored as null.
    me_ = str(doc, "me");
    if (me_.empty() && !users.empty()) me_ = users.front()["login"].get<std::string>();
    if (!me_.empty() && !find_user(me_)) throw FixtureError("'me' names an unknown user '" + me_ + "'");

    // The four default link types apply only when the key is absent. A fixture that lists its own
    // link types replaces them entirely. Their order fixes the type indices used by the link
    // groups below; with the defaults, Depend is index 1.
    const json& link_types_doc = doc.contains("linkTypes") ? doc["linkTypes"] : json(json::array({
        {{"name", "Relates"}, {"sourceToTarget", "relates to"}, {"targetToSource", "relates to"}, {"directed", false}},
        {{"name", "Depend"}, {"sourceToTarget", "depends on"}, {"targetToSource", "is required for"}, {"directed", true}},
        {{"name", "Duplicate"}, {"sourceToTarget", "duplicates"}, {"targetToSource", "is duplicated by"}, {"directed", true}},
        {{"name", "Subtask"}, {"sourceToTarget", "parent for"}, {"targetToSource", "subtask of"}, {"directed", true}, {"aggregation", true}},
    }));
    for (const auto& t : link_types_doc) {
        std::string name = str(t, "name");
        // Only a type named exactly "Subtask" is marked read-only.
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
    // The work item types are fixed. Work items in issues may name only these three, matched
    // exactly.
    for (const char* name : {"Development", "Testing", "Documentation"}) {
        work_item_types.push_back({{"id", new_id(kWorkItemType)}, {"name", name}, {"autoAttached", false},
                                   {"$type", "WorkItemType"}});
    }
    // A tag may be written either as a bare string or as an object with a name.
    for (const auto& t : array_of(doc, "tags")) {
        tags.push_back({{"id", new_id(kTag)}, {"name", t.is_string() ? t.get<std::string>() : str(t, "name")},
                        {"$type", "IssueTag"}});
    }

    for (const auto& p : array_of(doc, "projects")) load_project(p);

    // Each board's project list is resolved to short project references. An unknown name fails the
    // whole load.
    for (const auto& b : array_of(doc, "boards")) {
        StoredBoard board;
        json projects_json = json::array();
        for (const auto& pn : array_of(b, "projects")) {
            auto p = find_project(pn.get<std::string>());
            if (!p) throw FixtureError("board names an unknown project " + pn.dump());
            const auto& pd = projects[*p].data;
            projects_json.push_back({{"id", pd["id"]}, {"name", pd["name"]}, {"shortName", pd["shortName"]}, {"$type", "Project"}});
        }
        // The owner defaults to the current user and is null when that is empty too.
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
        // The board's index is taken before it is pushed because add_sprint works on the board by
        // index. It must refer to the stored board, not the local one that has been moved from.
        std::size_t bi = boards.size();
        boards.push_back(std::move(board));
        for (const auto& s : array_of(b, "sprints")) {
            json body = s;
            std::size_t si = add_sprint(bi, body);
            // If several sprints are flagged current, the last one wins.
            if (flag(s, "current")) boards[bi].current = si;
        }
    }

    // Links are collected while issues load but resolved only after every issue exists, so a link
    // may point at an issue defined later. The pointers refer into doc, which outlives this
    // function's use of them.
    std::vector<std::pair<std::size_t, const json*>> pending_links;
    for (const auto& i : array_of(doc, "issues")) {
        load_issue(i);
        // The new issue's index is the last position, since load_issue has just appended it.
        if (i.contains("links")) pending_links.emplace_back(issues.size() - 1, &i["links"]);
    }

    // Link groups: one per link type and direction, like the service lists them.
    std::vector<std::map<std::pair<std::size_t, std::string>, std::vector<std::size_t>>> linked(issues.size());
    // Each link is recorded on both ends with the direction mirrored. For example, with the
    // default types, A listing {"type":"Depend","issue":"B"} adds B under (1, OUTWARD) for A and A
    // under (1, INWARD) for B. Repeated links are not merged, so a link declared on both issues
    // appears twice on each.
    for (auto& [from, links] : pending_links) {
        for (const auto& l : *links) {
            // The type defaults to Relates and is matched case-insensitively against the stored
            // link type names.
            std::string type = str(l, "type", "Relates");
            auto t = std::find_if(link_types.begin(), link_types.end(), [&](const json& lt) {
                return lower(lt["name"].get<std::string>()) == lower(type);
            });
            if (t == link_types.end()) throw FixtureError("unknown link type '" + type + "'");
            std::size_t ti = static_cast<std::size_t>(t - link_types.begin());
            auto to = find_issue(str(l, "issue"));
            if (!to) throw FixtureError("link to unknown issue '" + str(l, "issue") + "'");
            bool directed = (*t)["directed"].get<bool>();
            // For undirected types any authored direction is ignored and BOTH is used. A directed
            // link without a direction is OUTWARD, and a direction other than OUTWARD or INWARD
            // mirrors to BOTH.
            std::string dir = directed ? str(l, "direction", "OUTWARD") : "BOTH";
            std::string back = dir == "OUTWARD" ? "INWARD" : dir == "INWARD" ? "OUTWARD" : "BOTH";
            linked[from][{ti, dir}].push_back(*to);
            linked[*to][{ti, back}].push_back(from);
        }
    }
    // This replaces each issue's links wholesale. Issues without links get an empty map.
    for (std::size_t ii = 0; ii < issues.size(); ++ii) issues[ii].links = std::move(linked[ii]);

    // Articles are created in a first pass without parents, because a parent may appear later in
    // the list.
    for (const auto& a : array_of(doc, "articles")) {
        auto p = find_project(str(a, "project"));
        if (!p) throw FixtureError("article in unknown project '" + str(a, "project") + "'");
        const auto& pd = projects[*p].data;
        // The default readable id numbers articles across the whole fixture, not per project. The
        // third article overall, in project DEMO, becomes DEMO-A-3 even if it is the first in
        // DEMO.
        std::string id_readable = str(a, "idReadable", fmt::format("{}-A-{}", pd["shortName"].get<std::string>(), articles.size() + 1));
        // Created defaults to the base time and updated defaults to created. The reporter also
        // becomes updatedBy.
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
        // Each article tag goes through tag_named with a plain string.
        for (const auto& t : array_of(a, "tags")) articles.back()["tags"].push_back(tag_named(t.get<std::string>()));
    }
    // Parents after all articles exist.
    std::size_t ai = 0;
    // The second pass walks the same fixture array in the same order, so ai is the index of the
    // article built from a in the first pass. Both ends are filled in: the child gets a short
    // parent reference, and the parent gets hasChildren and a short child entry.
    for (const auto& a : array_of(doc, "articles")) {
        std::string parent = str(a, "parent");
        if (!parent.empty()) {
            auto pi = find_article(parent);
            if (!pi) throw FixtureError("article parent '" + parent + "' is unknown");
            // Holding a reference into articles is sound here because this pass never adds or
            // removes articles.
            auto& pa = articles[*pi];
            articles[ai]["parentArticle"] = {{"id", pa["id"]}, {"idReadable", pa["idReadable"]},
                                             {"summary", pa["summary"]}, {"$type", "Article"}};
            pa["hasChildren"] = true;
            pa["childArticles"].push_back({{"id", articles[ai]["id"]}, {"idReadable", articles[ai]["idReadable"]},
                                           {"summary", articles[ai]["summary"]}, {"$type", "Article"}});
        }
        ++ai;
    }

    // Servers must come before processors, which find their server by exact URL. The server's
    // $type defaults to GiteaServer.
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
        // Enabled defaults to true only when the key is absent. A present but non-boolean value
        // reads as false through flag. The matched server is embedded as a full copy.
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
    // changed() is called once, after every section has loaded.
    changed();
}

// Builds one project from its fixture entry. Its index in projects, used by bundle values and
// later lookups, is projects.size() until the final push_back.
void Store::load_project(const json& p) {
    std::string short_name = str(p, "shortName");
    if (short_name.empty()) throw FixtureError("a project needs a shortName: " + p.dump());
    // Duplicates are rejected by whatever find_project matches. Because the project is not indexed
    // until the end, a project never matches itself.
    if (find_project(short_name)) throw FixtureError("project '" + short_name + "' is defined twice");
    // The leader defaults to the current user and is null when there is none.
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
    // Projects without a "fields" entry get default_project_fields(). Each field's type defaults
    // to "enum[1]".
    const json& fields = p.contains("fields") ? p["fields"] : default_project_fields();
    int ordinal = 0;
    for (const auto& f : fields) {
        std::string name = str(f, "name");
        std::string type = str(f, "type", "enum[1]");
        FieldKind kind = field_kind(type);
        // The global CustomField id is shared by every project's field of that name.
        std::string& cf_id = custom_field_ids_[name];
        // operator[] inserts an empty id for a name seen for the first time. Only then is a new
        // CustomField id drawn, so later projects reuse it.
        if (cf_id.empty()) cf_id = new_id(kCustomField);
        // State, Type and Priority are the only fields that may not be empty. Ordinals follow the
        // order in which fields are listed.
        json pcf = {{"id", new_id(kProjectField)},
                    {"field", {{"id", cf_id}, {"name", name}, {"localizedName", nullptr},
                               {"fieldType", {{"id", type}, {"$type", "FieldType"}}}, {"$type", "CustomField"}}},
                    {"canBeEmpty", !(name == "State" || name == "Type" || name == "Priority")},
                    {"emptyFieldText", empty_text(name, kind)},
                    {"isPublic", true},
                    {"ordinal", ordinal++},
                    {"$type", kind.project_type}};
        // Only kinds with a bundle type get a bundle and defaultValues. User bundles are left
        // without a values list.
        if (!kind.bundle_type.empty()) {
            json bundle = {{"id", new_id(kBundle)}, {"$type", kind.bundle_type}};
            if (!kind.user) {
                // The empty values array is placed in pcf before any value is added, because
                // bundle_value is given pcf and the code afterwards looks the value up inside
                // pcf's bundle.
                bundle["values"] = json::array();
                pcf["bundle"] = std::move(bundle);
                for (const auto& v : array_of(f, "values")) {
                    std::string vname = v.is_string() ? v.get<std::string>() : str(v, "name");
                    json element = bundle_value(projects.size(), pcf, vname);
                    json* stored = nullptr;
                    // The loop searches the bundle for the entry whose id matches the returned
                    // element. Without a break, the last match wins. Description and isResolved
                    // are then written onto that stored entry, not onto the returned copy.
                    for (auto& e : pcf["bundle"]["values"]) {
                        if (e["id"] == element["id"]) stored = &e;
                    }
                    // Only object-form values carry extra data. A missing description is stored as
                    // null, and isResolved is set only on entries that already have that key.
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
    // customFields holds copies of the field objects. Later edits to project.fields are not
    // reflected in data.
    project.data["customFields"] = json::array();
    for (const auto& f : project.fields) project.data["customFields"].push_back(f);
    // The project is indexed under both its id and its short name, at the position it is about to
    // take.
    project_index_[project.data["id"].get<std::string>()] = projects.size();
    project_index_[short_name] = projects.size();
    projects.push_back(std::move(project));
}

// Builds one issue and appends it, together with its comments, work items, tags and attachments.
// It then indexes the issue and joins it to its sprints. Links are not handled here; load resolves
// them once every issue exists.
void Store::load_issue(const json& i) {
    std::string id_readable = str(i, "idReadable");
    std::string project_name = str(i, "project");
    // Without an explicit project, the project is the text before the last dash of idReadable.
    // "DEMO-12" gives DEMO and "MY-PROJ-3" gives MY-PROJ.
    if (project_name.empty()) {
        auto dash = id_readable.rfind('-');
        if (dash == std::string::npos) throw FixtureError("an issue needs a project or an idReadable: " + i.dump());
        project_name = id_readable.substr(0, dash);
    }
    auto p = find_project(project_name);
    if (!p) throw FixtureError("issue in unknown project '" + project_name + "'");
    const auto& pd = projects[*p].data;
    std::int64_t number = 0;
    // Without an idReadable, the number is one past the highest existing number in the same
    // project. With DEMO-3 and DEMO-7 already loaded, the new issue becomes DEMO-8.
    if (id_readable.empty()) {
        for (const auto& other : issues) {
            if (other.project == *p) number = std::max(number, other.data["numberInProject"].get<std::int64_t>());
        }
        ++number;
        id_readable = fmt::format("{}-{}", pd["shortName"].get<std::string>(), number);
    } else {
        auto dash = id_readable.rfind('-');
        try {
            // stoll reads a leading number and ignores trailing text, so "DEMO-12x" gets number
            // 12. A suffix with no digits, or one too large, throws and is reported as an invalid
            // id.
            number = std::stoll(id_readable.substr(dash + 1));
        } catch (const std::exception&) {
            throw FixtureError("invalid issue id '" + id_readable + "'");
        }
    }
    if (find_issue(id_readable)) throw FixtureError("issue '" + id_readable + "' is defined twice");
    std::size_t index = issues.size();
    // Issues without a created time are spaced one hour apart by load position. The third issue
    // (index 2) gets the base time plus 7200000.
    std::int64_t created = num(i, "created", kBaseTime + static_cast<std::int64_t>(index) * 3600000);
    std::int64_t updated = num(i, "updated", created);
    std::string reporter = str(i, "reporter", me_);

    json custom = json::array();
    const json& given = i.contains("fields") ? i["fields"] : json::object();
    if (!given.is_object()) throw FixtureError("'fields' of an issue is an object of field name to value");
    // Every authored field name must be a field of the project before any value is built, so a
    // typo fails loudly instead of being ignored.
    for (auto it = given.begin(); it != given.end(); ++it) {
        if (!project_field(*p, it.key())) {
            throw FixtureError(fmt::format("issue {}: project {} has no field '{}'", id_readable,
                                           pd["shortName"].get<std::string>(), it.key()));
        }
    }
    bool resolved_state = false;
    // Values are built for every project field, in project order, not only for the fields the
    // issue names.
    for (auto& f : projects[*p].fields) {
        std::string name = f["field"]["name"].get<std::string>();
        FieldKind kind = field_kind(f["field"]["fieldType"]["id"].get<std::string>());
        json authored = nullptr;
        // Names are matched case-insensitively; if two keys differ only in case, the later one
        // wins.
        for (auto it = given.begin(); it != given.end(); ++it) {
            if (lower(it.key()) == lower(name)) authored = it.value();
        }
        // Defaults apply only when the value is null and the exact name is absent. An explicit
        // null under the exact name "State" leaves the field empty, while "state": null still gets
        // Submitted.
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
        // A State value whose isResolved is true marks the issue as resolved. Without an authored
        // resolved time, it then takes the updated time.
        if (name == "State" && value.is_object() && value.value("isResolved", false)) resolved_state = true;
        json pcf_ref = {{"id", f["id"]}, {"$type", f["$type"]}};
        custom.push_back({{"id", f["id"]}, {"name", name}, {"projectCustomField", pcf_ref}, {"value", value},
                          {"$type", kind.issue_type}});
    }
    json resolved = opt_num(i, "resolved");
    if (resolved.is_null() && resolved_state) resolved = updated;

    json comments = json::array();
    for (const auto& c : array_of(i, "comments")) {
        // Comments default to the issue's updated time and author to the current user. Their
        // updated time stays null unless given.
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
        // The double modulo keeps the remainder positive for times before the epoch. A date of -1
        // becomes -kDay, not 0.
        date -= ((date % kDay) + kDay) % kDay;  // the service keeps work dates at midnight UTC
        std::string author = str(w, "author", me_);
        json type = nullptr;
        // An unnamed type leaves the work item untyped. A named type must match one of the fixed
        // work item types exactly.
        if (std::string tn = str(w, "type"); !tn.empty()) {
            for (const auto& t : work_item_types) {
                if (t["name"] == tn) type = t;
            }
            if (type.is_null()) throw FixtureError("unknown work item type '" + tn + "'");
        }
        std::string text = str(w, "text");
        // Both created and updated come from the authored "created" and fall back to the truncated
        // date.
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
    // Content lives only in files under the attachment id. The attachment itself records its
    // length as size, and the name defaults to file.txt.
    for (const auto& a : array_of(i, "attachments")) {
        std::string id = new_id(kAttachment);
        std::string name = str(a, "name", "file.txt");
        std::string content = str(a, "content");
        std::int64_t a_created = num(a, "created", created);
        // The extension is the text after the last dot: "archive.tar.gz" gives "gz" and "README"
        // gives null.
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
    // The issue is indexed under its internal id and its upper-cased readable id, so "demo-5" is
    // stored as "DEMO-5". Both keys point at the position it is about to take.
    issue_index_[issue.data["id"].get<std::string>()] = index;
    std::string upper = id_readable;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    issue_index_[upper] = index;
    issues.push_back(std::move(issue));
    // reindex runs only after push_back, when issues[index] exists.
    reindex(index);

    // Sprint membership is set up after the issue is stored, since both sides refer to it by
    // index. Boards and sprints were loaded earlier in load.
    for (const auto& s : array_of(i, "sprints")) {
        auto b = find_board_by_name(str(s, "board"));
        if (!b) throw FixtureError(fmt::format("issue {}: unknown board '{}'", id_readable, str(s, "board")));
        auto sp = find_sprint(*b, str(s, "sprint"));
        if (!sp) throw FixtureError(fmt::format("issue {}: unknown sprint '{}'", id_readable, str(s, "sprint")));
        // A sprint listed twice for the same issue is joined only once, on both the issue side and
        // the sprint side.
        if (std::find(issues[index].sprints.begin(), issues[index].sprints.end(), *sp) == issues[index].sprints.end()) {
            issues[index].sprints.push_back(*sp);
            sprints[*sp].issues.push_back(index);
        }
    }
}

}  // namespace fake_youtrack
