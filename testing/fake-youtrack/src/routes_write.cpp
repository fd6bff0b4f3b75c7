// The endpoints that change issues, work items and attachments.
#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "fake_youtrack/query.hpp"
#include "fake_youtrack/server.hpp"
#include "route_support.hpp"

namespace fake_youtrack {

namespace {

using detail::invalid;
using detail::issue_of;
using detail::now_ms;
using detail::object_body;
using detail::text_of;

// Applies summary, description and customFields of an issue body.
void apply_issue_body(Store& store, std::size_t issue, const json& body, std::int64_t now) {
    auto& d = store.issues[issue].data;
    // Each field is written and logged as an activity only when its value differs. The old value
    // is passed to log_activity before it is overwritten.
    if (auto s = text_of(body, "summary"); s && d["summary"] != *s) {
        store.log_activity(issue, "SimpleValueActivityItem", "SummaryCategory",
                           {{"id", "summary"}, {"name", "summary"}, {"$type", "PredefinedFilterField"}}, *s, d["summary"], now);
        d["summary"] = *s;
    }
    if (body.contains("description")) {
        // A description key whose value text_of does not accept clears the description to null
        // rather than leaving it unchanged.
        json v = text_of(body, "description") ? json(*text_of(body, "description")) : json(nullptr);
        if (v != d["description"]) {
            store.log_activity(issue, "TextMarkupActivityItem", "DescriptionCategory",
                               {{"id", "description"}, {"name", "description"}, {"$type", "PredefinedFilterField"}}, v,
                               d["description"], now);
            d["description"] = v;
        }
    }
    if (auto cf = body.find("customFields"); cf != body.end()) {
        // Entries are applied one by one, so on a bad entry the earlier ones stay applied. The
        // std::invalid_argument from update_field is rethrown as the route's invalid() error.
        if (!cf->is_array()) throw bad_request("'customFields' must be an array");
        for (const auto& entry : *cf) {
            try {
                store.update_field(issue, entry);
            } catch (const std::invalid_argument& e) {
                throw invalid(e.what());
            }
        }
    }
    // touch and reindex run even when nothing changed.
    store.touch(issue, now);
    store.reindex(issue);
}

json duration_of(const json& body) {
    auto it = body.find("duration");
    if (it == body.end() || !it->is_object()) throw invalid("Work item duration is required");
    // Minutes are taken from an integer "minutes" first, then from the "presentation" text. If
    // neither gives a positive number, the -1 start value is rejected below.
    std::int64_t minutes = -1;
    if (it->contains("minutes") && (*it)["minutes"].is_number_integer()) {
        minutes = (*it)["minutes"].get<std::int64_t>();
    } else if (it->contains("presentation") && (*it)["presentation"].is_string()) {
        std::string p = (*it)["presentation"].get<std::string>();
        std::int64_t n = 0, total = 0;
        bool ok = !p.empty();
        // A unit letter multiplies the digits before it: w = 2400, d = 480, h = 60, m = 1. Spaces
        // are ignored, and any other character makes the text invalid. For example, "1w 2d 3h 30m"
        // gives 2400 + 960 + 180 + 30 = 3570.
        for (char ch : p) {
            if (std::isdigit(static_cast<unsigned char>(ch))) n = n * 10 + (ch - '0');
            else if (ch == 'w') total += n * 2400, n = 0;
            else if (ch == 'd') total += n * 480, n = 0;
            else if (ch == 'h') total += n * 60, n = 0;
            else if (ch == 'm') total += n, n = 0;
            else if (ch != ' ') ok = false;
        }
        // Trailing digits without a unit count as minutes, so "1h30" gives 90 and "90" gives 90.
        if (ok) minutes = total + n;
    }
    if (minutes <= 0) throw invalid("Work item duration must be positive");
    return {{"minutes", minutes}, {"presentation", period_presentation(minutes)}, {"$type", "DurationValue"}};
}

}  // namespace

void add_write_routes(FakeYouTrack& server) {
    // ---- issues ----
    server.route("POST", "/api/issues", [](Call& c) {
        json body = object_body(c);
        auto project = body.find("project");
        if (project == body.end() || !project->is_object()) throw invalid("Project is required");
        // A project object that has "id" is looked up only by that id, even when shortName is also
        // given.
        std::string key = project->contains("id") ? project->value("id", "") : project->value("shortName", "");
        auto p = c.store.find_project(key);
        if (!p) {
            // A long key containing a dash gets a 400 error instead of a 404.
            if (key.find('-') != std::string::npos && key.size() > 20) {
                throw HttpError{400, "bad_request", "Invalid structure of entity id: " + key};
            }
            throw not_found(key);
        }
        auto summary = text_of(body, "summary");
        if (!summary || summary->empty()) throw invalid("Summary is required");
        std::int64_t now = now_ms();
        // The issue is created first and then filled from the body. A failure in the body removes
        // it again, so a bad request creates no issue.
        std::size_t issue = c.store.create_issue(*p, *summary, nullptr, now);
        try {
            apply_issue_body(c.store, issue, body, now);
        } catch (...) {
            c.store.delete_issue(issue);  // the service creates nothing on a bad request
            throw;
        }
        json scratch;
        return entity_reply(c, c.store.issue_json(issue, c.fields, scratch));
    });
    server.route("POST", "/api/issues/{id}", [](Call& c) {
        std::size_t issue = issue_of(c);
        json body = object_body(c);
        apply_issue_body(c.store, issue, body, now_ms());
        json scratch;
        return entity_reply(c, c.store.issue_json(issue, c.fields, scratch));
    });
    server.route("DELETE", "/api/issues/{id}", [](Call& c) {
        c.store.delete_issue(issue_of(c));
        return empty_reply();
    });

    // ---- comments ----
    server.route("POST", "/api/issues/{id}/comments", [](Call& c) {
        std::size_t issue = issue_of(c);
        json body = object_body(c);
        std::string text = text_of(body, "text").value_or("");
        std::int64_t now = now_ms();
        // add_comment returns the new comment's index in the issue's "comments" array, and the
        // reply reads the comment back from there.
        std::size_t at = c.store.add_comment(issue, c.store.me(), text, now);
        c.store.touch(issue, now);
        return entity_reply(c, c.store.issues[issue].data["comments"][at]);
    });

    // ---- work items ----
    server.route("POST", "/api/issues/{id}/timeTracking/workItems", [](Call& c) {
        std::size_t issue = issue_of(c);
        json body = object_body(c);
        std::int64_t now = now_ms();
        std::int64_t date = body.contains("date") && body["date"].is_number_integer() ? body["date"].get<std::int64_t>() : now;
        // This rounds down to a multiple of a day in milliseconds, and it also works for negative
        // values. For example, 90000000 becomes 86400000, and -3600000 becomes -86400000.
        date -= ((date % 86400000) + 86400000) % 86400000;
        std::string author = c.store.me();
        if (auto a = body.find("author"); a != body.end() && a->is_object()) {
            // The author is named by login, or by id when there is no login. Without an author
            // object the author is the current user.
            author = a->contains("login") ? a->value("login", "") : a->value("id", "");
        }
        auto u = c.store.find_user(author);
        if (!u) throw invalid("Unknown work item author: " + author);
        json type = nullptr;
        if (auto t = body.find("type"); t != body.end() && t->is_object()) {
            // The loop does not stop at the first hit, so when several types match by id or by
            // name, the last one is used.
            for (const auto& wt : c.store.work_item_types) {
                if (wt["id"] == t->value("id", "") || wt["name"] == t->value("name", "")) type = wt;
            }
            if (type.is_null()) throw invalid("Unknown work item type");
        }
        json duration = duration_of(body);
        // The duration object gets its own id, apart from the work item's id.
        duration["id"] = c.store.new_id(151);
        std::string text = text_of(body, "text").value_or("");
        json item = {{"id", c.store.new_id(115)}, {"author", c.store.users[*u]}, {"creator", c.store.user_json(*c.store.find_user(c.store.me()))},
                     {"text", text}, {"textPreview", text}, {"type", type}, {"created", now}, {"updated", now},
                     {"duration", duration}, {"date", date}, {"attributes", json::array()}, {"$type", "IssueWorkItem"}};
        c.store.issues[issue].data["timeTracking"]["workItems"].push_back(item);
        c.store.touch(issue, now);
        return entity_reply(c, item);
    });
    server.route("DELETE", "/api/issues/{id}/timeTracking/workItems/{item}", [](Call& c) {
        auto& items = c.store.issues[issue_of(c)].data["timeTracking"]["workItems"];
        for (auto it = items.begin(); it != items.end(); ++it) {
            // Only the first item with that id is removed. No match gives 404 for the item id.
            if ((*it)["id"] == c.param("item")) {
                items.erase(it);
                c.store.changed();
                return empty_reply();
            }
        }
        throw not_found(c.param("item"));
    });

    // ---- attachments ----
    server.route("POST", "/api/issues/{id}/attachments", [](Call& c) {
        std::size_t issue = issue_of(c);
        // Every multipart part becomes one attachment. A part's filename is used as the attachment
        // name, falling back to the part's field name.
        if (c.request.parts.empty()) throw bad_request("Expected a multipart/form-data body with files");
        std::int64_t now = now_ms();
        auto me = c.store.find_user(c.store.me());
        json created = json::array();
        for (const auto& part : c.request.parts) {
            std::string name = part.filename.empty() ? part.name : part.filename;
            std::string id = c.store.new_id(8);
            // The extension is the text after the last dot, so "a.tar.gz" gives "gz". A name
            // without a dot gets a null extension.
            auto dot = name.rfind('.');
            json a = {{"id", id}, {"name", name}, {"author", me ? c.store.users[*me] : json(nullptr)},
                      {"created", now}, {"updated", now}, {"size", static_cast<std::int64_t>(part.size)},
                      {"extension", dot == std::string::npos ? json(nullptr) : json(name.substr(dot + 1))},
                      {"charset", nullptr},
                      {"mimeType", part.content_type.empty() ? "application/octet-stream" : part.content_type},
                      {"metaData", nullptr}, {"url", fmt::format("/api/files/{}?sign=c2lnbmF0dXJl&updated={}", id, now)},
                      {"thumbnailURL", nullptr}, {"removed", false}, {"draft", false}, {"visibility", nullptr},
                      {"comment", nullptr}, {"$type", "IssueAttachment"}};
            // The bytes are stored in the files map under the new attachment id, the same id that
            // appears in the "url".
            c.store.files[id] = part.content;
            c.store.issues[issue].data["attachments"].push_back(a);
            created.push_back(project(a, c.fields));
        }
        c.store.touch(issue, now);
        // The reply is an array of every attachment created, each cut down to the requested
        // fields.
        return json_reply(created);
    });
    server.route("DELETE", "/api/issues/{id}/attachments/{attachment}", [](Call& c) {
        auto& list = c.store.issues[issue_of(c)].data["attachments"];
        for (auto it = list.begin(); it != list.end(); ++it) {
            if ((*it)["id"] == c.param("attachment")) {
                // The stored bytes and the list entry are removed together. An unknown id changes
                // nothing and returns 404.
                c.store.files.erase(c.param("attachment"));
                list.erase(it);
                c.store.changed();
                return empty_reply();
            }
        }
        throw not_found(c.param("attachment"));
    });

    // ---- VCS processors of a project ----
    const std::string processors = "/api/admin/projects/{id}/plugins/vcsIntegrationSettings/processors";
    // The project must exist, the body must name a known VCS server by id, and the path must not
    // be empty.
    server.route("POST", processors, [](Call& c) {
        auto p = c.store.find_project(c.param("id"));
        if (!p) throw not_found(c.param("id"));
        json body = object_body(c);
        auto server_ref = body.find("server");
        if (server_ref == body.end() || !server_ref->is_object()) throw invalid("VCS server is required");
        std::string server_id = server_ref->value("id", "");
        auto srv = std::find_if(c.store.vcs_servers.begin(), c.store.vcs_servers.end(),
                                [&](const json& v) { return v["id"] == server_id; });
        if (srv == c.store.vcs_servers.end()) throw not_found(server_id);
        auto path = text_of(body, "path");
        if (!path || path->empty()) throw invalid("Repository path is required");
        const auto& pd = c.store.projects[*p].data;
        json processor = {{"id", c.store.new_id(174)},
                          {"enabled", body.contains("enabled") && body["enabled"].is_boolean() ? body["enabled"].get<bool>() : true},
                          {"path", *path},
                          {"branchSpecification", text_of(body, "branchSpecification").value_or("")},
                          {"committers", {{"id", "3-0"}, {"name", "All Users"}, {"$type", "UserGroup"}}},
                          {"server", *srv},
                          {"project", {{"id", pd["id"]}, {"shortName", pd["shortName"]}, {"$type", "Project"}}},
                          {"addComments", true},
                          {"lookupIssuesInBranchName", false},
                          {"$type", text_of(body, "$type").value_or("GiteaChangesProcessor")}};
        c.store.vcs_processors.push_back(processor);
        c.store.changed();
        return entity_reply(c, processor);
    });
    // Returns a reference into vcs_processors. A processor with the right id but a different
    // project is treated as not found.
    auto find_processor = [](Call& c) -> json& {
        auto p = c.store.find_project(c.param("id"));
        if (!p) throw not_found(c.param("id"));
        for (auto& v : c.store.vcs_processors) {
            if (v["id"] == c.param("processor") && v["project"]["id"] == c.store.projects[*p].data["id"]) return v;
        }
        throw not_found(c.param("processor"));
    };
    server.route("POST", processors + "/{processor}", [find_processor](Call& c) {
        json& processor = find_processor(c);
        json body = object_body(c);
        // Only the fields that are present change. Unlike create, an empty path is accepted here.
        if (auto v = text_of(body, "path")) processor["path"] = *v;
        if (auto v = text_of(body, "branchSpecification")) processor["branchSpecification"] = *v;
        if (auto e = body.find("enabled"); e != body.end()) {
            // A non-boolean "enabled" is rejected before anything else is written, but path and
            // branchSpecification have already been changed by then.
            if (!e->is_boolean()) throw bad_request("'enabled' must be a boolean");
            processor["enabled"] = *e;
        }
        c.store.changed();
        return entity_reply(c, processor);
    });
    server.route("DELETE", processors + "/{processor}", [find_processor](Call& c) {
        json& processor = find_processor(c);
        auto& list = c.store.vcs_processors;
        // std::find compares by value against the element found above, which is itself in the
        // list, so an element is always found.
        list.erase(std::find(list.begin(), list.end(), processor));
        c.store.changed();
        return empty_reply();
    });
}

}  // namespace fake_youtrack
