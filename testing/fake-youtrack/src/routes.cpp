// The YouTrack REST endpoints that the fake serves. Each route is one small handler over
// the store; add new ones here (or from a test with FakeYouTrack::route).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <regex>
#include <utility>

#include <fmt/format.h>

#include "fake_youtrack/query.hpp"
#include "fake_youtrack/server.hpp"
#include "route_support.hpp"

namespace fake_youtrack {

namespace {

using detail::board_of;
using detail::contains_ci;
using detail::issue_of;
using detail::now_ms;
using detail::project_of;

// "current" resolves to the board's current sprint, or to a 404 when the board has none. Any other
// key is matched against sprint ids of this board only, so a sprint from another board is a 404.
std::size_t sprint_of(const Call& c, std::size_t board) {
    const std::string& key = c.param("sprint");
    if (key == "current") {
        if (auto cur = c.store.boards[board].current) return *cur;
        throw not_found(key);
    }
    for (auto s : c.store.boards[board].sprints) {
        if (c.store.sprints[s].data["id"] == key) return s;
    }
    throw not_found(key);
}

// A sub-collection of an issue stored inside its JSON.
Reply issue_list(const Call& c, const char* key) {
    // The issue's stored JSON array under `key` is copied into a vector so collection_reply can
    // page and project it.
    const auto& d = c.store.issues[issue_of(c)].data;
    std::vector<json> items(d[key].begin(), d[key].end());
    return collection_reply(c, items);
}

// Adds the processors whose project id equals this project's id, wrapped in
// plugins.vcsIntegrationSettings. "$type" is erased and then set to "Project", so the output
// always carries that type.
json project_output(const Store& store, std::size_t p) {
    json out = store.projects[p].data;
    json processors = json::array();
    for (const auto& v : store.vcs_processors) {
        if (v["project"]["id"] == out["id"]) processors.push_back(v);
    }
    out.erase("$type");
    out["plugins"] = {{"vcsIntegrationSettings", {{"processors", processors}, {"$type", "VcsIntegrationSettings"}}},
                      {"$type", "ProjectPlugins"}};
    out["$type"] = "Project";
    return out;
}

// Strips leading and trailing whitespace. An all-blank string becomes empty.
std::string trim(std::string s) {
    auto not_blank = [](char ch) { return !std::isspace(static_cast<unsigned char>(ch)); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), not_blank));
    s.erase(std::find_if(s.rbegin(), s.rend(), not_blank).base(), s.end());
    return s;
}

// Trims first, then removes one outer pair of braces. So " {a b} " gives "a b", while "{a" is left
// as it is.
std::string unbrace(std::string s) {
    s = trim(std::move(s));
    if (s.size() >= 2 && s.front() == '{' && s.back() == '}') s = s.substr(1, s.size() - 2);
    return s;
}

// The command language, as far as the fake knows it. A command text is parsed into changes
// first and applied only when every part is understood; a text the fake cannot read is a
// 400 that changes nothing, so a client that sends a wrong command cannot pass a test.
using Change = std::function<void(Store&, std::size_t issue)>;

// The message reads "Command [<text>] is invalid: <why>".
HttpError invalid_command(const std::string& text, const std::string& why) {
    return {400, "bad_request", fmt::format("Command [{}] is invalid: {}", text, why)};
}

// Words of a command; "{a b}" is one word (without its braces).
std::vector<std::string> command_words(const std::string& text) {
    // Example: "state {In Progress} x" gives ["state", "In Progress", "x"]. An unterminated brace
    // takes the rest of the text, and `i` then moves past the end, which ends the loop.
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        if (text[i] == '{') {
            auto close = text.find('}', i + 1);
            if (close == std::string::npos) close = text.size();
            out.push_back(text.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        out.push_back(text.substr(start, i - start));
    }
    return out;
}

// Joins words[from, to) with single spaces. from == to gives an empty string.
std::string join(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) out += (i > from ? " " : "") + words[i];
    return out;
}

// For an undirected link type, both sides are stored as BOTH. For a directed type, OUTWARD on
// `issue` is mirrored as INWARD on `other`, and the reverse. Each side first erases any existing
// entry, so adding twice keeps one link. The activity is logged on `issue` only, naming the other
// issue's readable id.
void set_link(Store& store, std::size_t issue, std::size_t type, const std::string& direction, std::size_t other,
              bool remove) {
    bool directed = store.link_types[type]["directed"].get<bool>();
    std::string dir = directed ? direction : "BOTH";
    std::string back = dir == "OUTWARD" ? "INWARD" : dir == "INWARD" ? "OUTWARD" : "BOTH";
    auto update = [&](std::size_t from, const std::string& d, std::size_t to) {
        auto& list = store.issues[from].links[{type, d}];
        list.erase(std::remove(list.begin(), list.end(), to), list.end());
        if (!remove) list.push_back(to);
    };
    update(issue, dir, other);
    update(other, back, issue);
    json added = json::array(), removed = json::array();
    (remove ? removed : added).push_back(store.issues[other].data["idReadable"]);
    store.log_activity(issue, "LinksActivityItem", "LinksCategory",
                       {{"id", "links"}, {"name", "links"}, {"$type", "PredefinedFilterField"}}, added, removed,
                       now_ms());
    store.changed();
}

// Tries, in order, a whole-text board move, a tag command, a link command, and then a sequence of
// field parts. All lookups (board, sprint, target issue, user, bundle value) happen here, so an
// unknown name throws before any returned change runs.
std::vector<Change> parse_command(Store& store, std::size_t issue, const std::string& text) {
    std::vector<Change> changes;
    const std::string l = lower(text);

    // Whole-text commands: sprints, tags, links.
    static const std::regex board_re(R"(^Board\s*\{([^}]*)\}\s*\{([^}]*)\}$)");
    std::smatch m;
    if (std::regex_match(text, m, board_re)) {
        auto b = store.find_board_by_name(m[1].str());
        if (!b) throw invalid_command(text, fmt::format("no board '{}'", m[1].str()));
        auto sprint = store.find_sprint(*b, m[2].str());
        if (!sprint) throw invalid_command(text, fmt::format("no sprint '{}' on board '{}'", m[2].str(), m[1].str()));
        // The sprint index is captured by value, so the change moves the issue to that sprint when
        // it runs.
        changes.push_back([s = *sprint](Store& st, std::size_t i) { st.move_to_sprint(i, s); });
        return changes;
    }
    // Prefixes are compared against the lowercased text, but the tag name is taken from the
    // original text. So "Tag {Needs Review}" adds "Needs Review" with its case kept.
    for (const std::string prefix : {"tag ", "add tag ", "remove tag ", "untag "}) {
        if (l.rfind(prefix, 0) != 0) continue;
        std::string name = unbrace(text.substr(prefix.size()));
        bool remove = prefix == "remove tag " || prefix == "untag ";
        changes.push_back([name, remove](Store& st, std::size_t i) {
            auto& issue_tags = st.issues[i].data["tags"];
            bool had = false;
            // The first tag with this name is taken off the issue even when adding. Adding a tag
            // the issue already has therefore re-appends it once instead of duplicating it.
            for (auto it = issue_tags.begin(); it != issue_tags.end(); ++it) {
                if ((*it)["name"] == name) {
                    issue_tags.erase(it);
                    had = true;
                    break;
                }
            }
            // The history records a tag that came or went, as the service does.
            if (had == remove) {
                json tag = json::array({{{"name", name}, {"$type", "IssueTag"}}});
                st.log_activity(i, "TagsActivityItem", "TagsCategory",
                                {{"id", "tags"}, {"name", "tags"}, {"$type", "PredefinedFilterField"}},
                                remove ? json::array() : tag, remove ? tag : json::array(), now_ms());
            }
            if (!remove) {
                // Adding reuses a global tag of the same name. Otherwise it creates the tag in
                // st.tags first, so the issue gets the same entry as the global list.
                auto found = std::find_if(st.tags.begin(), st.tags.end(), [&](const json& t) { return t["name"] == name; });
                if (found == st.tags.end()) {
                    st.tags.push_back({{"id", st.new_id(6)}, {"name", name}, {"$type", "IssueTag"}});
                    found = st.tags.end() - 1;
                }
                issue_tags.push_back(*found);
            }
            st.changed();
        });
        return changes;
    }
    {
        // Link phrases are compared after an optional "remove " prefix. They are checked in
        // link-type order, and for each type sourceToTarget (OUTWARD), then targetToSource
        // (INWARD), then name (OUTWARD). The first phrase followed by a space wins.
        bool remove = l.rfind("remove ", 0) == 0;
        std::string rest = remove ? l.substr(7) : l;
        for (std::size_t t = 0; t < store.link_types.size(); ++t) {
            const auto& lt = store.link_types[t];
            for (const auto& [key, direction] : {std::pair{"sourceToTarget", "OUTWARD"}, std::pair{"targetToSource", "INWARD"},
                                                 std::pair{"name", "OUTWARD"}}) {
                std::string phrase = lower(lt[key].get<std::string>());
                if (phrase.empty() || rest.rfind(phrase + " ", 0) != 0) continue;
                // The target comes from the original text at the same offset, so it keeps its
                // case. For "remove depends on {ABC-1}", rest is 18 characters and the phrase is
                // 10, so the last 7 characters give "{ABC-1}", which is unbraced to "ABC-1".
                std::string target = unbrace(text.substr(text.size() - (rest.size() - phrase.size() - 1)));
                auto other = store.find_issue(target);
                if (!other) throw invalid_command(text, fmt::format("issue '{}' not found", target));
                changes.push_back([t, dir = std::string(direction), o = *other, remove](Store& st, std::size_t i) {
                    set_link(st, i, t, dir, o, remove);
                });
                return changes;
            }
        }
    }

    // Field parts: "state In Progress priority Major for me", bare values ("Fixed").
    const auto& project = store.projects[store.issues[issue].project];
    auto words = command_words(text);
    // Finds the longest run of words starting at `from` that equals a bundle value's name,
    // ignoring case. It returns the end index and the value's own spelling. For words ["in",
    // "progress", "x"] from 0, it tries "in progress x", then matches "in progress" and returns
    // {2, "In Progress"}. It returns {0, ""} when nothing matches or the field has no bundle
    // values.
    auto bundle_match = [&](const json& field, std::size_t from) -> std::pair<std::size_t, std::string> {
        if (!field.contains("bundle") || !field["bundle"].contains("values")) return {0, {}};
        for (std::size_t to = words.size(); to > from; --to) {
            std::string candidate = lower(join(words, from, to));
            for (const auto& v : field["bundle"]["values"]) {
                if (lower(v["name"].get<std::string>()) == candidate) return {to, v["name"].get<std::string>()};
            }
        }
        return {0, {}};
    };
    // Builds a change that calls set_field when applied, holding its own copies of the name and
    // value.
    auto set = [](std::string field, json value) {
        return [field, value](Store& st, std::size_t i) { st.set_field(i, field, value); };
    };
    std::size_t i = 0;
    while (i < words.size()) {
        std::string w = lower(words[i]);
        // "for X" and "assignee X" take one word. "me" maps to the current user, and "unassigned"
        // in any case clears the field. When "for" is the last word, it falls through to field
        // matching.
        if ((w == "for" || w == "assignee") && i + 1 < words.size()) {
            std::string who = lower(words[i + 1]) == "me" ? store.me() : words[i + 1];
            if (lower(who) == "unassigned") {
                changes.push_back(set("Assignee", nullptr));
            } else {
                if (!store.find_user(who)) throw invalid_command(text, fmt::format("user '{}' not found", who));
                changes.push_back(set("Assignee", who));
            }
            i += 2;
            continue;
        }
        // "<field name> <value>": the field name may have several words.
        const json* field = nullptr;
        std::size_t value_at = 0;
        // Compares each field name, split into words, with the words at `i`, ignoring case. The
        // longest matching name wins, and of equal lengths the first field in project order is
        // kept.
        for (const auto& f : project.fields) {
            auto name_words = command_words(f["field"]["name"].get<std::string>());
            if (i + name_words.size() > words.size()) continue;
            if (lower(join(words, i, i + name_words.size())) == lower(join(name_words, 0, name_words.size()))) {
                // value_at - i is the length of the best field name found so far.
                if (field == nullptr || name_words.size() > value_at - i) {
                    field = &f;
                    value_at = i + name_words.size();
                }
            }
        }
        // A field name that is the last word has no value. In that case it falls through to the
        // bare-value search below.
        if (field != nullptr && value_at < words.size()) {
            const std::string name = (*field)["field"]["name"].get<std::string>();
            const std::string type = (*field)["field"]["fieldType"]["id"].get<std::string>();
            // User-type fields take exactly one word, with "me" mapped to the current user. The
            // user must already exist.
            if (type.rfind("user", 0) == 0) {
                std::string who = lower(words[value_at]) == "me" ? store.me() : words[value_at];
                if (!store.find_user(who)) throw invalid_command(text, fmt::format("user '{}' not found", who));
                changes.push_back(set(name, who));
                i = value_at + 1;
                continue;
            }
            auto [to, value] = bundle_match(*field, value_at);
            // A field with a bundle accepts only its bundle values. A field without one takes the
            // next single word as it is. So "Story points 5" sets the text "5".
            if (to == 0 && (*field).contains("bundle")) {
                throw invalid_command(text, fmt::format("unknown value '{}' for field {}", words[value_at], name));
            }
            if (to == 0) {
                to = value_at + 1;
                value = words[value_at];
            }
            changes.push_back(set(name, value));
            i = to;
            continue;
        }
        // A bare value of a bundle field.
        std::pair<std::size_t, std::string> best{0, {}};
        std::string best_field;
        for (const auto& f : project.fields) {
            auto match = bundle_match(f, i);
            if (match.first > best.first) {
                best = match;
                best_field = f["field"]["name"].get<std::string>();
            }
        }
        // The error names the first word that neither a command, a field name nor any bundle value
        // explains.
        if (best.first == 0) {
            throw invalid_command(text, fmt::format("'{}' is not a command, field or value the fake knows", words[i]));
        }
        changes.push_back(set(best_field, best.second));
        i = best.first;
    }
    return changes;
}

// Applies one command text to every issue, once the text is understood for all of them.
void apply_command(Store& store, const std::vector<std::size_t>& issues, const std::string& text) {
    // Every issue's text is parsed before any change runs, so a text that fails for one issue
    // changes none of them. A std::invalid_argument thrown by a running change is reported as an
    // invalid command.
    std::vector<std::vector<Change>> planned;
    for (auto i : issues) planned.push_back(parse_command(store, i, text));
    try {
        for (std::size_t k = 0; k < issues.size(); ++k) {
            for (auto& change : planned[k]) change(store, issues[k]);
        }
    } catch (const std::invalid_argument& e) {
        throw invalid_command(text, e.what());
    }
}

}  // namespace

void add_write_routes(FakeYouTrack& server);
void add_article_routes(FakeYouTrack& server);

// Registers the write and article routes first, then the read routes and the command endpoint
// below.
void add_standard_routes(FakeYouTrack& server) {
    add_write_routes(server);
    add_article_routes(server);

    // ---- users ----
    server.route("GET", "/api/users/me", [](Call& c) {
        // Looks up the login that store.me() names. If no such user exists, the reply is 401.
        auto u = c.store.find_user(c.store.me());
        if (!u) throw HttpError{401, "Unauthorized", "You are not logged in."};
        return entity_reply(c, c.store.user_json(*u, true));
    });
    server.route("GET", "/api/users", [](Call& c) {
        // The query is a substring matched case-insensitively against login, full name and email.
        // An empty or absent query returns every user.
        std::string q = lower(c.query("query").value_or(""));
        std::vector<json> out;
        for (const auto& u : c.store.users) {
            if (q.empty() || contains_ci(u["login"], q) || contains_ci(u["fullName"], q) || contains_ci(u["email"], q)) {
                out.push_back(u);
            }
        }
        return collection_reply(c, out);
    });
    server.route("GET", "/api/users/{id}", [](Call& c) {
        auto u = c.store.find_user(c.param("id"));
        if (!u) throw not_found(c.param("id"));
        return entity_reply(c, c.store.user_json(*u));
    });

    // ---- projects ----
    server.route("GET", "/api/admin/projects", [](Call& c) {
        // Matches the query against name or short name, ignoring case. Each project goes through
        // project_output so that it carries its processors.
        std::string q = lower(c.query("query").value_or(""));
        std::vector<json> out;
        for (std::size_t p = 0; p < c.store.projects.size(); ++p) {
            const auto& d = c.store.projects[p].data;
            if (q.empty() || contains_ci(d["name"], q) || contains_ci(d["shortName"], q)) out.push_back(project_output(c.store, p));
        }
        return collection_reply(c, out);
    });
    server.route("GET", "/api/admin/projects/{id}", [](Call& c) { return entity_reply(c, project_output(c.store, project_of(c))); });
    server.route("GET", "/api/admin/projects/{id}/customFields", [](Call& c) {
        return collection_reply(c, c.store.projects[project_of(c)].fields);
    });
    server.route("GET", "/api/admin/projects/{id}/customFields/{field}", [](Call& c) {
        // The field is matched by its id, not by its name.
        for (const auto& f : c.store.projects[project_of(c)].fields) {
            if (f["id"] == c.param("field")) return entity_reply(c, f);
        }
        throw not_found(c.param("field"));
    });
    server.route("GET", "/api/admin/projects/{id}/plugins/vcsIntegrationSettings/processors", [](Call& c) {
        // Reuses project_output so this list holds exactly the processors that the project entity
        // shows.
        return collection_reply(c, project_output(c.store, project_of(c))["plugins"]["vcsIntegrationSettings"]["processors"]
                                       .get<std::vector<json>>());
    });
    server.route("GET", "/api/admin/vcsServers", [](Call& c) { return collection_reply(c, c.store.vcs_servers); });
    server.route("GET", "/api/admin/timeTrackingSettings/workItemTypes",
                 [](Call& c) { return collection_reply(c, c.store.work_item_types); });

    // ---- issues ----
    server.route("GET", "/api/issues", [](Call& c) {
        // search gives issue indexes in order, and page_of narrows them to the requested page. For
        // example, "?customFields=State&customFields=priority" keeps only those two fields,
        // compared ignoring case. The filter works on a copy before projection.
        const auto& found = c.store.search(c.query("query").value_or(""));
        Page page = page_of(c, found.size());
        // customFields=<name> (repeatable) keeps only the named fields of each issue.
        std::vector<std::string> only;
        for (const auto& [k, v] : c.request.query_params) {
            if (k == "customFields") only.push_back(lower(v));
        }
        json out = json::array();
        for (std::size_t i = page.begin; i < page.end; ++i) {
            json scratch;
            const json& issue = c.store.issue_json(found[i], c.fields, scratch);
            if (only.empty()) {
                out.push_back(project(issue, c.fields));
                continue;
            }
            json copy = issue;
            json kept = json::array();
            for (const auto& cf : issue["customFields"]) {
                if (std::find(only.begin(), only.end(), lower(cf["name"].get<std::string>())) != only.end()) kept.push_back(cf);
            }
            copy["customFields"] = std::move(kept);
            out.push_back(project(copy, c.fields));
        }
        return json_reply(out);
    });
    server.route("GET", "/api/issues/{id}", [](Call& c) {
        json scratch;
        return entity_reply(c, c.store.issue_json(issue_of(c), c.fields, scratch));
    });
    server.route("GET", "/api/issues/{id}/sprints", [](Call& c) {
        const auto& issue = c.store.issues[issue_of(c)];
        // Sprint entries include their issues only when the requested fields ask for issues or
        // unresolvedIssuesCount.
        bool with_issues = requests(c.fields, "issues") || requests(c.fields, "unresolvedIssuesCount");
        std::vector<json> out;
        for (auto s : issue.sprints) out.push_back(c.store.sprint_json(s, with_issues));
        return collection_reply(c, out);
    });
    server.route("GET", "/api/issues/{id}/comments", [](Call& c) { return issue_list(c, "comments"); });
    server.route("GET", "/api/issues/{id}/comments/{comment}", [](Call& c) {
        for (const auto& cm : c.store.issues[issue_of(c)].data["comments"]) {
            if (cm["id"] == c.param("comment")) return entity_reply(c, cm);
        }
        throw not_found(c.param("comment"));
    });
    server.route("GET", "/api/issues/{id}/customFields", [](Call& c) { return issue_list(c, "customFields"); });
    server.route("GET", "/api/issues/{id}/links", [](Call& c) {
        return collection_reply(c, c.store.issue_links(issue_of(c)).get<std::vector<json>>());
    });
    server.route("GET", "/api/issues/{id}/tags", [](Call& c) { return issue_list(c, "tags"); });
    server.route("GET", "/api/issues/{id}/attachments", [](Call& c) { return issue_list(c, "attachments"); });
    server.route("GET", "/api/issues/{id}/timeTracking/workItems", [](Call& c) {
        const auto& items = c.store.issues[issue_of(c)].data["timeTracking"]["workItems"];
        return collection_reply(c, std::vector<json>(items.begin(), items.end()));
    });
    // History. The service insists on at least one category.
    server.route("GET", "/api/issues/{id}/activities", [](Call& c) {
        // Categories are a comma list such as "CommentsCategory,TagsCategory", and each piece must
        // equal an activity's category id exactly. "start" and "end" are inclusive millisecond
        // bounds that default to the whole range. A value stoll cannot read gives a 400.
        std::size_t index = issue_of(c);
        auto categories_text = c.query("categories");
        if (!categories_text || categories_text->empty()) {
            throw HttpError{400, "bad_request", "Parameter 'categories' should be specified"};
        }
        std::vector<std::string> categories;
        for (std::size_t start = 0;;) {
            auto comma = categories_text->find(',', start);
            categories.push_back(categories_text->substr(start, comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        auto bound = [&](const char* name, std::int64_t fallback) {
            auto v = c.query(name);
            if (!v) return fallback;
            try {
                return static_cast<std::int64_t>(std::stoll(*v));
            } catch (const std::exception&) {
                throw bad_request(fmt::format("Invalid value of {}: {}", name, *v));
            }
        };
        std::int64_t start = bound("start", INT64_MIN), end = bound("end", INT64_MAX);
        std::vector<json> out;
        for (const auto& a : c.store.issue_activities(index)) {
            std::int64_t t = a["timestamp"].get<std::int64_t>();
            const auto& category = a["category"]["id"];
            if (t < start || t > end) continue;
            if (std::find(categories.begin(), categories.end(), category.get<std::string>()) == categories.end()) continue;
            out.push_back(a);
        }
        // Reversal is applied after filtering, so it changes only the order of the items that were
        // kept.
        if (c.query("reverse") == "true") std::reverse(out.begin(), out.end());
        return collection_reply(c, out);
    });
    server.route("GET", "/api/issueLinkTypes", [](Call& c) { return collection_reply(c, c.store.link_types); });
    server.route("GET", "/api/issueTags", [](Call& c) { return collection_reply(c, c.store.tags); });

    // Attachment bytes; signed URLs need no token, like on the service.
    server.route("GET", "/api/files/{file}", [](Call& c) {
        std::size_t issue = 0;
        // The lookup also reports the owning issue, whose attachment entry supplies the content
        // type. The bytes come from store.files under the same file id.
        auto a = c.store.find_attachment(c.param("file"), &issue);
        if (!a) throw not_found(c.param("file"));
        Reply r;
        r.body = c.store.files.at(c.param("file"));
        r.content_type = c.store.issues[issue].data["attachments"][*a]["mimeType"].get<std::string>();
        return r;
    });

    // ---- commands ----
    server.route("POST", "/api/commands", [](Call& c) {
        // The body needs a string "query" and a non-empty "issues" array. Each entry is an object
        // whose "idReadable" is preferred over "id". A non-object entry gives an empty key and
        // therefore a 404.
        json body = c.body_json();
        if (!body.is_object() || !body.contains("query") || !body["query"].is_string()) {
            throw HttpError{400, "invalid_properties", "Command query is required"};
        }
        if (!body.contains("issues") || !body["issues"].is_array() || body["issues"].empty()) {
            throw HttpError{400, "invalid_properties", "No issues to apply the command to"};
        }
        std::vector<std::size_t> targets;
        AppliedCommand record;
        record.query = body["query"].get<std::string>();
        for (const auto& ref : body["issues"]) {
            std::string key = ref.is_object() ? (ref.contains("idReadable") ? ref.value("idReadable", "") : ref.value("id", "")) : "";
            auto i = c.store.find_issue(key);
            if (!i) throw not_found(key);
            targets.push_back(*i);
            record.issues.push_back(c.store.issues[*i].data["idReadable"].get<std::string>());
        }
        std::string text = trim(record.query);
        if (body.contains("comment") && body["comment"].is_string()) record.comment = body["comment"].get<std::string>();
        // Nothing to apply is as much a client fault as a text the fake cannot read.
        if (text.empty() && record.comment.empty()) throw invalid_command(record.query, "the command is empty");
        std::int64_t now = now_ms();
        if (!text.empty()) apply_command(c.store, targets, text);
        for (auto i : targets) {
            if (!record.comment.empty()) c.store.add_comment(i, c.store.me(), record.comment, now);
            c.store.touch(i, now);
        }
        record.applied = true;
        // A command is recorded only after it succeeds. Without requested fields the reply is
        // empty. Otherwise it is a CommandList holding the full issues and one parsed command
        // echoing the query.
        c.store.commands.push_back(record);
        if (c.fields == nullptr) return empty_reply();
        json issues = json::array();
        for (auto i : targets) {
            json scratch;
            issues.push_back(c.store.issue_json(i, nullptr, scratch));
        }
        json list = {{"query", record.query},
                     {"issues", issues},
                     {"commands", json::array({{{"description", record.query}, {"error", false}, {"delete", false},
                                                {"$type", "ParsedCommand"}}})},
                     {"$type", "CommandList"}};
        return entity_reply(c, list);
    });

    // ---- agile boards and sprints ----
    server.route("GET", "/api/agiles", [](Call& c) {
        std::vector<json> out;
        // Every board is returned, each built by board_json.
        for (std::size_t b = 0; b < c.store.boards.size(); ++b) out.push_back(c.store.board_json(b));
        return collection_reply(c, out);
    });
    server.route("GET", "/api/agiles/{id}", [](Call& c) { return entity_reply(c, c.store.board_json(board_of(c))); });
    server.route("GET", "/api/agiles/{id}/sprints", [](Call& c) {
        std::size_t b = board_of(c);
        bool with_issues = requests(c.fields, "issues") || requests(c.fields, "unresolvedIssuesCount");
        std::vector<json> out;
        for (auto s : c.store.boards[b].sprints) out.push_back(c.store.sprint_json(s, with_issues));
        return collection_reply(c, out);
    });
    server.route("POST", "/api/agiles/{id}/sprints", [](Call& c) {
        std::size_t b = board_of(c);
        std::size_t s = 0;
        try {
            // A std::invalid_argument from the store becomes a 400 invalid_properties reply. The
            // new sprint includes issues only when "issues" is requested.
            s = c.store.add_sprint(b, c.body_json());
        } catch (const std::invalid_argument& e) {
            throw HttpError{400, "invalid_properties", e.what()};
        }
        return entity_reply(c, c.store.sprint_json(s, requests(c.fields, "issues")));
    });
    server.route("GET", "/api/agiles/{id}/sprints/{sprint}", [](Call& c) {
        std::size_t s = sprint_of(c, board_of(c));
        return entity_reply(c, c.store.sprint_json(s, requests(c.fields, "issues") || requests(c.fields, "unresolvedIssuesCount")));
    });
    server.route("POST", "/api/agiles/{id}/sprints/{sprint}", [](Call& c) {
        std::size_t s = sprint_of(c, board_of(c));
        try {
            // Updates the sprint in place from the body, with the same error mapping as creation.
            c.store.update_sprint(s, c.body_json());
        } catch (const std::invalid_argument& e) {
            throw HttpError{400, "invalid_properties", e.what()};
        }
        return entity_reply(c, c.store.sprint_json(s, requests(c.fields, "issues")));
    });
}

}  // namespace fake_youtrack
