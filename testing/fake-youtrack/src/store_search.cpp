// Issue search over the store's index.
#include "fake_youtrack/store.hpp"

#include <algorithm>
#include <set>

#include "fake_youtrack/query.hpp"

namespace fake_youtrack {

// Every term must hold, because any failing term returns false at once, so an empty term list
// matches every issue. The term value is lowercased, and issue.values, issue.text and the assignee
// are compared against it as stored, so only lowercase stored values can match.
bool Store::matches(const StoredIssue& issue, const std::vector<QueryTerm>& terms,
                    const std::set<std::string>& field_names) const {
    // Lowered once so that "for: Me" and "for: me" both compare against the same lowered login.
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
            // The project short name matches first, so "#demo" selects every issue of project
            // DEMO. Otherwise any custom field value equal to the lowered word is enough, e.g.
            // "#Major" matches an issue whose values hold "major".
            case QueryTerm::Kind::Hash: {
                if (lower(pd["shortName"].get<std::string>()) == v) break;
                bool any = false;
                for (const auto& [name, values] : issue.values) {
                    if (std::find(values.begin(), values.end(), v) != values.end()) any = true;
                }
                if (!any) return false;
                break;
            }
            // An unknown board or sprint makes the term match nothing rather than raising an
            // error. For example, "Board {Demo Board} {Sprint 1}" keeps only issues whose sprint
            // list holds that sprint's index.
            case QueryTerm::Kind::Board: {
                auto b = find_board_by_name(t.name);
                if (!b) return false;
                auto s = find_sprint(*b, t.value);
                if (!s) return false;
                if (std::find(issue.sprints.begin(), issue.sprints.end(), *s) == issue.sprints.end()) return false;
                break;
            }
            // A word equal to the readable id matches even when the indexed text lacks it;
            // otherwise it must occur as a substring of the issue's text.
            case QueryTerm::Kind::Word: {
                if (lower(issue.data["idReadable"].get<std::string>()) == v) break;
                if (issue.text.find(v) == std::string::npos) return false;
                break;
            }
            case QueryTerm::Kind::Attribute: {
                const std::string& n = t.name;
                // "me" stands for the current user's login in for:, assignee: and by: alike.
                std::string who = v == "me" ? me : v;
                // "unassigned" requires an empty assignee; any other value must equal the assignee
                // exactly.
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

// Results are cached under the exact query text, so repeating a query returns the stored list
// without parsing or matching again. The returned reference points into search_cache_.
const std::vector<std::size_t>& Store::search(std::string_view query) {
    std::string key(query);
    if (auto it = search_cache_.find(key); it != search_cache_.end()) return it->second;
    auto terms = parse_query(query);
    std::set<std::string> field_names;
    // The lowered names of every project's custom fields become valid attribute names, and the
    // same set is passed to matches for its field branch.
    for (const auto& p : projects) {
        for (const auto& f : p.fields) field_names.insert(lower(f["field"]["name"].get<std::string>()));
    }
    // These names must stay in step with the Attribute branches in matches;
    // require_known_attributes refuses any name that is neither listed here nor a custom field.
    static const std::set<std::string> predefined = {"for", "assignee", "project", "in", "reporter", "by",
                                                     "issue id", "id", "tag", "summary", "state"};
    require_known_attributes(terms, [&](const std::string& name) {
        return predefined.count(name) > 0 || field_names.count(name) > 0;
    });
    std::vector<std::size_t> out;
    // Deleted issues are skipped, and the results keep store order.
    for (std::size_t i = 0; i < issues.size(); ++i) {
        if (!issues[i].deleted && matches(issues[i], terms, field_names)) out.push_back(i);
    }
    // emplace hands back the inserted element, so the reference stays in the cache.
    return search_cache_.emplace(std::move(key), std::move(out)).first->second;
}

}  // namespace fake_youtrack
