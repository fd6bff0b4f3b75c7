// The store's issues and custom fields: values built from their authoring form, the search
// index of an issue, link groups and history.
#include "fake_youtrack/store.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <fmt/format.h>

#include "fake_youtrack/query.hpp"
#include "store_support.hpp"

namespace fake_youtrack {

using namespace store_detail;

namespace {

json comments_field() { return {{"id", "comments"}, {"name", "comments"}, {"$type", "PredefinedFilterField"}}; }

// Turns a text such as "1w 2d 3h" into minutes with 5-day weeks and 8-hour days: 1*2400 + 2*480 +
// 3*60 = 3540. Spaces are skipped before digits are joined, so "1 2h" reads as 12 hours (720). A
// unit letter with no number before it, or any other letter, throws invalid_argument.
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
    // A trailing number without a unit adds minutes: "90" gives 90 and "1h 30" gives 60 + 30 = 90.
    if (have) total += number;  // a bare number counts minutes
    return total;
}

}  // namespace

// Maps a field type text from the fixture to its kind. The trailing booleans are set by position;
// the code reads them as multi, user, period and text. "state[1]" is a single-valued bundle field
// with StateBundle elements. Any other text throws FixtureError, which reaches make_value,
// update_field and every other caller.
FieldKind store_detail::field_kind(const std::string& type) {
    // Builds the names of a bundle kind from two stems; for example, bundle("Enum", "Enum", true)
    // gives MultiEnumIssueCustomField, EnumProjectCustomField, EnumBundle and EnumBundleElement,
    // marked multi.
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
    // Date and the simple types have no bundle and set none of the flags, so make_value returns
    // their values unchanged.
    if (type == "date") return {"DateIssueCustomField", "SimpleProjectCustomField", "", ""};
    if (type == "integer" || type == "float" || type == "string" || type == "date and time") {
        return {"SimpleIssueCustomField", "SimpleProjectCustomField", "", ""};
    }
    throw FixtureError("unknown custom field type '" + type + "'");
}

// The reverse of parse_period with the same 5-day week and 8-hour day: 3540 minutes gives "1w 2d
// 3h" and 90 gives "1h 30m". Parts that are zero are left out, and zero or negative minutes give
// "0m".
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

// Ids are "<type>-<counter>", with one counter for each type, so 3 then 4 from type 2 give "2-3"
// and "2-4". Ids never repeat within a type because the counter only grows.
std::string Store::new_id(int type) { return fmt::format("{}-{}", type, next_id_[type]++); }

// Returns a copy of the tag whose name matches exactly, case included. A tag is created only the
// first time its name is asked for, so later calls get the same id.
json Store::tag_named(const std::string& name) {
    auto found = std::find_if(tags.begin(), tags.end(), [&](const json& x) { return x["name"] == name; });
    if (found != tags.end()) return *found;
    tags.push_back({{"id", new_id(kTag)}, {"name", name}, {"$type", "IssueTag"}});
    return tags.back();
}

// Builds one group for each link type and direction: directed types give an OUTWARD and an INWARD
// group, and undirected ones give BOTH. Groups with no linked issues are still listed. The group
// id is the type id plus "t" for INWARD or "s" otherwise, so a directed type "L" gives "Ls" and
// "Lt". Linked issues are looked up by the pair of type index and direction.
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

// The bundle element named `name` of a bundle field, added to the bundle when missing.
json Store::bundle_value(std::size_t project, json& field, const std::string& name) {
    (void)project;
    // Names match without regard to case. A missing name is appended to the project field's own
    // bundle, so later lookups find it. Its ordinal is the number of elements before it, so the
    // first element added to an empty bundle gets 0.
    auto& values = field["bundle"]["values"];
    for (const auto& v : values) {
        if (lower(v["name"].get<std::string>()) == lower(name)) return v;
    }
    FieldKind kind = field_kind(field["field"]["fieldType"]["id"].get<std::string>());
    json element = {{"id", new_id(kBundleElement)}, {"name", name}, {"localizedName", nullptr},
                    {"description", nullptr}, {"ordinal", static_cast<int>(values.size())}, {"archived", false}};
    // New State elements count as unresolved, and new versions as unreleased with no release date.
    if (kind.element_type == "StateBundleElement") element["isResolved"] = false;
    if (kind.element_type == "VersionBundleElement") {
        element["released"] = false;
        element["releaseDate"] = nullptr;
    }
    element["$type"] = kind.element_type;
    values.push_back(element);
    return element;
}

// Matches field names without regard to case and returns a pointer into the project's field list,
// or nullptr when there is no such field.
json* Store::project_field(std::size_t project, std::string_view name) {
    for (auto& f : projects[project].fields) {
        if (lower(f["field"]["name"].get<std::string>()) == lower(name)) return &f;
    }
    return nullptr;
}

// Converts an authored value into the stored form of the project's field. The field is looked up
// again by name so that new bundle elements go into the stored field. Users may be a login string
// or an object with login or id. Bundle values may be a name or an object with a name. Periods may
// be integer minutes, a period text, or an object with minutes or a presentation. Text may be a
// string or an object with text. Values of any other kind are kept as given.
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
        // A multi-valued field always gets an array: null becomes [] and a single value becomes a
        // one-element array. A single-valued field keeps null as null.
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

// Rebuilds the search data of one issue from its JSON: the resolved flag, the lower-cased value
// texts of each custom field keyed by its lower-cased name, the assignee and the text. It must run
// after every change to the data, as set_field does. Objects give the first of login, name,
// presentation or text; numbers give their JSON text, so 5 becomes "5"; nulls give nothing.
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
        // The assignee is the first value of the field named "assignee" in any case, because the
        // name was lower-cased above.
        if (name == "assignee" && !list.empty()) issue.assignee = list.front();
    }
    // The searchable text is the summary, plus a newline and the description when the description
    // is a string.
    issue.text = lower(d["summary"].get<std::string>());
    if (d["description"].is_string()) issue.text += "\n" + lower(d["description"].get<std::string>());
}

// The activity id is "<issue id>.<n>-<timestamp>". An empty author login stands for me_, and a
// login with no matching user leaves the author null.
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

// Synthesises the created, comment and work item entries, numbered from 0, then adds the logged
// activities. The stable sort orders everything by timestamp and keeps this order for equal
// timestamps, so creation still comes before a comment with the same time.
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

// Without a request for links the stored data itself is returned. Otherwise a copy with the link
// groups is built in scratch, and the returned reference points there, so the caller must keep
// scratch alive while it uses the result.
const json& Store::issue_json(std::size_t issue, const Fields* fields, json& scratch) const {
    if (!requests(fields, "links")) return issues[issue].data;
    scratch = issues[issue].data;
    scratch.erase("$type");
    scratch["links"] = issue_links(issue);
    scratch["$type"] = "Issue";
    return scratch;
}

}  // namespace fake_youtrack
