// Changes to the store made through the API: sprints, comments, field values, issues.
#include "fake_youtrack/store.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <fmt/format.h>

#include "store_support.hpp"

namespace fake_youtrack {

using namespace store_detail;

// Creates a sprint on a board and returns its index. A missing or non-string name counts as blank,
// and a name already used on the same board (exact match) is rejected. start and finish must be
// integer milliseconds or null. goal is kept only when it is a string, and archived only when it
// is a boolean. With previousSprint, found by id or otherwise by name, the unresolved issues of
// that sprint move into the new one.
std::size_t Store::add_sprint(std::size_t board, const json& body) {
    if (!body.is_object()) throw std::invalid_argument("a sprint is a JSON object");
    std::string name;
    if (auto it = body.find("name"); it != body.end() && it->is_string()) name = it->get<std::string>();
    // all_of is true for an empty name, so an absent name is rejected as well as one made only of
    // spaces.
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
            // Iterates over a copy, because move_to_sprint removes each moved issue from the list
            // it comes from.
            auto moving = sprints[*ps].issues;
            for (auto i : moving) {
                if (!issues[i].resolved) move_to_sprint(i, index);
            }
        }
    }
    changed();
    return index;
}

// Only keys present in the body change: name and goal take a text or null, and start and finish
// take integer milliseconds or null. An archived value that is not a boolean is ignored silently
// rather than rejected.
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

// Keeps an issue in at most one sprint per board. Its other sprints on the same board are dropped
// from both the issue's list and those sprints' member lists, while sprints on other boards stay.
// left is collected before the removal so the activity can list them as removed. An activity is
// logged only when the issue was not already in the target sprint.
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

// Returns the index of the new comment in the issue's comments array, and keeps commentsCount
// equal to that array's size.
std::size_t Store::add_comment(std::size_t issue, std::string author_login, std::string text, std::int64_t created) {
    auto& d = issues[issue].data;
    d["comments"].push_back({{"id", new_id(kComment)}, {"text", text}, {"textPreview", text}, {"created", created},
                             {"updated", nullptr}, {"author", user_ref(author_login)}, {"deleted", false},
                             {"attachments", json::array()}, {"visibility", nullptr}, {"$type", "IssueComment"}});
    d["commentsCount"] = d["comments"].size();
    changed();
    return d["comments"].size() - 1;
}

// Converts the value with make_value, which may add bundle elements, and stores it in each of the
// issue's custom fields whose id matches the project field's id. The activity lists added and
// removed values as arrays, so null becomes [] and a scalar x becomes [x]. Unknown field names
// throw before anything changes.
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
    // Only a field named exactly "State" affects resolution. An existing resolved time is kept
    // when the issue is resolved again, while a state that is not resolved clears it. reindex then
    // refreshes the flag used by search.
    if ((*field)["field"]["name"] == "State") {
        bool resolved = v.is_object() && v.value("isResolved", false);
        if (resolved && is.data["resolved"].is_null()) is.data["resolved"] = is.data["updated"];
        if (!resolved) is.data["resolved"] = nullptr;
    }
    reindex(issue);
    changed();
}

void Store::log_activity(std::size_t issue, const std::string& type, const std::string& category, json field,
                         json added, json removed, std::int64_t timestamp, const std::string& author_login) {
    // Logged activities are numbered from 1000, so their ids differ from the synthesised ones
    // numbered from 0 in issue_activities as long as an issue has fewer than 1000 of those.
    json a = make_activity(issue, 1000 + issues[issue].activities.size(), type, category, std::move(field), std::move(added),
                           std::move(removed), timestamp, author_login);
    issues[issue].activities.push_back(std::move(a));
}

// The updater is set only when me_ matches a known user; otherwise the previous updater stays.
void Store::touch(std::size_t issue, std::int64_t now) {
    auto& d = issues[issue].data;
    d["updated"] = now;
    if (auto u = find_user(me_)) d["updater"] = users[*u];
    changed();
}

// The new issue goes through load_issue in the same authored form as fixture data, and the code
// takes the last issue as the new one.
std::size_t Store::create_issue(std::size_t project, const std::string& summary, const json& description,
                                std::int64_t now) {
    json authored = {{"project", projects[project].data["shortName"]}, {"summary", summary}, {"description", description},
                     {"reporter", me_}, {"created", now}, {"updated", now}};
    load_issue(authored);
    std::size_t index = issues.size() - 1;
    changed();
    return index;
}

// The issue stays in the issues vector, so the indices of other issues stay valid. It is marked
// deleted, leaves every sprint, and is removed from the lookup under its upper-cased readable id
// and its id.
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

// Finds the field by name without regard to case, otherwise by exact id. A $type given in the
// entry must equal the kind's issue type, such as SingleEnumIssueCustomField. Bundle values must
// already exist with exactly matching names, so unlike set_field this path never adds elements.
// User fields and fields without a bundle skip that check.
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
        // A value that is neither an object nor a string is checked as an empty name.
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
