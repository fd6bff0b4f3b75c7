// The knowledge-base endpoints: article search, read, create, update and delete.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fake_youtrack/query.hpp"
#include "fake_youtrack/server.hpp"
#include "route_support.hpp"

namespace fake_youtrack {

namespace {

using detail::article_of;
using detail::contains_ci;
using detail::invalid;
using detail::now_ms;
using detail::object_body;
using detail::text_of;

// How an article is named inside another one (parent and children).
json article_ref(const json& a) {
    // Builds a new object from four keys, so the reference keeps the summary it had when built.
    // The update route therefore rewrites these copies when a title changes.
    return {{"id", a["id"]}, {"idReadable", a["idReadable"]}, {"summary", a["summary"]}, {"$type", "Article"}};
}

// "project: {DEMO} deploy": the project term and free words over title, body and readable id.
bool matches(const json& a, const std::vector<QueryTerm>& terms) {
    // Terms are joined by AND: the article must pass every term. An empty term list matches every
    // article, and attribute names other than the two below are skipped here.
    for (const auto& t : terms) {
        const std::string v = lower(t.value);
        // For example, "project: {DEMO}" passes an article whose project shortName or name
        // lowercases to "demo".
        if (t.kind == QueryTerm::Kind::Attribute && (t.name == "project" || t.name == "in")) {
            const json& p = a["project"];
            if (p.is_null() || (lower(p["shortName"].get<std::string>()) != v && lower(p["name"].get<std::string>()) != v))
                return false;
        } else if (t.kind == QueryTerm::Kind::Word) {
            // A free word passes if it is found in the summary or the content, or if it equals the
            // whole readable id. So "demo-a-3" matches DEMO-A-3 but not DEMO-A-30.
            if (!contains_ci(a["summary"], v) && !contains_ci(a["content"], v) &&
                lower(a["idReadable"].get<std::string>()) != v)
                return false;
        }
    }
    return true;
}

// Each update moves "updated" forward, also within one millisecond, so that a client can
// always tell that the article changed.
std::int64_t next_update_time(const json& article) {
    // An article without an integer "updated" counts as 0, so the clock value wins.
    const std::int64_t previous = article["updated"].is_number_integer() ? article["updated"].get<std::int64_t>() : 0;
    // For example, with previous = 1000 and a clock that still reads 1000, the result is 1001.
    return std::max(now_ms(), previous + 1);
}

// Removes the article with that id and every article below it; returns how many went.
std::size_t remove_tree(std::vector<json>& articles, const json& id) {
    auto it = std::find_if(articles.begin(), articles.end(), [&](const json& a) { return a["id"] == id; });
    if (it == articles.end()) return 0;
    std::vector<json> children;
    // The child ids are copied before the erase, because the erase invalidates the iterator and
    // the article it points at.
    for (const auto& child : (*it)["childArticles"]) children.push_back(child["id"]);
    articles.erase(it);
    std::size_t removed = 1;
    // Each child is searched again by id, so a child that was already removed adds 0.
    for (const auto& child : children) removed += remove_tree(articles, child);
    return removed;
}

}  // namespace

void add_article_routes(FakeYouTrack& server) {
    server.route("GET", "/api/articles", [](Call& c) {
        const auto terms = parse_query(c.query("query").value_or(""));
        // The predicate accepts only the "project" and "in" attributes, the same two that
        // matches() checks.
        require_known_attributes(terms, [](const std::string& name) { return name == "project" || name == "in"; });
        std::vector<json> out;
        for (const auto& a : c.store.articles) {
            if (matches(a, terms)) out.push_back(a);
        }
        return collection_reply(c, out);
    });
    server.route("GET", "/api/articles/{id}",
                 [](Call& c) { return entity_reply(c, c.store.articles[article_of(c)]); });

    // The body must name an existing project by id, falling back to shortName. An optional
    // parentArticle is looked up by id or by idReadable.
    server.route("POST", "/api/articles", [](Call& c) {
        json body = object_body(c);
        auto project = body.find("project");
        if (project == body.end() || !project->is_object()) throw invalid("Project is required");
        auto p = c.store.find_project(project->value("id", project->value("shortName", "")));
        if (!p) throw not_found(project->value("id", ""));
        const auto& pd = c.store.projects[*p].data;
        std::int64_t now = now_ms();
        std::size_t n = 1;
        // The readable number is one past the highest existing number with this prefix, not a
        // count. For example, DEMO-A-3 and DEMO-A-7 give DEMO-A-8, and with none the result is
        // DEMO-A-1.
        std::string prefix = pd["shortName"].get<std::string>() + "-A-";
        for (const auto& a : c.store.articles) {
            std::string id = a["idReadable"].get<std::string>();
            if (id.rfind(prefix, 0) == 0) n = std::max<std::size_t>(n, std::stoul(id.substr(prefix.size())) + 1);
        }
        auto me = c.store.find_user(c.store.me());
        json article = {{"id", c.store.new_id(186)},
                        {"idReadable", prefix + std::to_string(n)},
                        {"summary", text_of(body, "summary").value_or("")},
                        {"content", text_of(body, "content").value_or("")},
                        {"created", now},
                        {"updated", now},
                        {"reporter", me ? c.store.users[*me] : json(nullptr)},
                        {"updatedBy", me ? c.store.users[*me] : json(nullptr)},
                        {"project", {{"id", pd["id"]}, {"name", pd["name"]}, {"shortName", pd["shortName"]}, {"$type", "Project"}}},
                        {"parentArticle", nullptr},
                        {"childArticles", json::array()},
                        {"hasChildren", false},
                        {"ordinal", static_cast<int>(c.store.articles.size())},
                        {"tags", json::array()},
                        {"attachments", json::array()},
                        {"comments", json::array()},
                        {"visibility", {{"$type", "UnlimitedVisibility"}}},
                        {"$type", "Article"}};
        // The parent is changed only after the new article is fully built, and the article is
        // appended after that. Both sides end up holding references to each other.
        if (auto parent = body.find("parentArticle"); parent != body.end() && parent->is_object()) {
            auto pa = c.store.find_article(parent->value("id", parent->value("idReadable", "")));
            if (!pa) throw not_found(parent->value("id", parent->value("idReadable", "")));
            auto& pj = c.store.articles[*pa];
            article["parentArticle"] = article_ref(pj);
            pj["hasChildren"] = true;
            pj["childArticles"].push_back(article_ref(article));
        }
        c.store.articles.push_back(article);
        c.store.changed();
        return entity_reply(c, article);
    });

    server.route("POST", "/api/articles/{id}", [](Call& c) {
        auto& article = c.store.articles[article_of(c)];
        json body = object_body(c);
        auto summary = text_of(body, "summary");
        auto content = text_of(body, "content");
        if (summary) article["summary"] = *summary;
        // A field missing from the body is left as it is. "updated" still moves forward even if
        // neither field is given.
        if (content) article["content"] = *content;
        article["updated"] = next_update_time(article);
        if (summary) {
            // Parents and children name each other with their titles.
            for (auto& other : c.store.articles) {
                if (other["parentArticle"].is_object() && other["parentArticle"]["id"] == article["id"])
                    other["parentArticle"]["summary"] = *summary;
                for (auto& child : other["childArticles"]) {
                    if (child["id"] == article["id"]) child["summary"] = *summary;
                }
            }
        }
        c.store.changed();
        return entity_reply(c, article);
    });

    // Deleting an article deletes the articles below it too.
    server.route("DELETE", "/api/articles/{id}", [](Call& c) {
        // The id is copied by value before remove_tree erases the vector element it came from.
        const json id = c.store.articles[article_of(c)]["id"];
        remove_tree(c.store.articles, id);
        // Only the top article can still be listed in a surviving parent, because its descendants'
        // parents were removed with it. hasChildren is recomputed for every remaining article.
        for (auto& other : c.store.articles) {
            auto& children = other["childArticles"];
            for (auto it = children.begin(); it != children.end();) {
                it = (*it)["id"] == id ? children.erase(it) : it + 1;
            }
            other["hasChildren"] = !children.empty();
        }
        c.store.changed();
        return empty_reply();
    });
}

}  // namespace fake_youtrack
