// Deterministic synthetic data: the sample world and any number of issues in it.
#include <array>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fake_youtrack/fixture.hpp"

namespace fake_youtrack {

namespace {

// Timestamps are in milliseconds; kHour is 3,600,000 ms and kDay is 86,400,000 ms.
constexpr std::int64_t kHour = 3600000;
constexpr std::int64_t kDay = 24 * kHour;

// splitmix64: tiny, fast and the same on every platform.
class Random {
public:
    // The whole sequence depends only on the seed, so the same seed reproduces the same data.
    // next() adds a fixed step to the state and scrambles the sum with shifts and multiplies.
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Returns a value in [0, n), or 0 when n is 0.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
    // Draws once from [0, 100): chance(30) is true for draws 0..29, so percent 0 is never true and
    // 100 is always true.
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
    template <class T, std::size_t N>
    const T& pick(const std::array<T, N>& list) { return list[below(N)]; }
    template <class T>
    const T& pick(const std::vector<T>& list) { return list[below(list.size())]; }

private:
    std::uint64_t state_;
};

const std::array<const char*, 14> kBugVerbs = {
    "crashes when", "hangs when", "shows a blank page when", "returns 500 when", "loses data when",
    "is slow when", "logs a stack trace when", "ignores the locale when", "double-submits when",
    "times out when", "renders incorrectly when", "leaks memory when", "rejects valid input when",
    "shows the wrong total when"};
const std::array<const char*, 16> kSubjects = {
    "Login page", "Search", "CSV export", "Dashboard", "Notification service", "Billing report",
    "Settings dialog", "User import", "API gateway", "Mobile layout", "Audit log", "Password reset",
    "File upload", "Issue board", "Webhook dispatcher", "Release pipeline"};
const std::array<const char*, 12> kTriggers = {
    "the session expires", "the list is empty", "a filter has quotes", "the user has no avatar",
    "uploading a 2 GB file", "switching tabs quickly", "the network drops", "sorting by date",
    "the name contains emoji", "two admins edit at once", "the cache is cold", "running on Safari"};
const std::array<const char*, 12> kFeatureVerbs = {
    "Add", "Support", "Allow", "Introduce", "Provide", "Implement", "Enable", "Offer", "Expose",
    "Show", "Let users configure", "Automate"};
const std::array<const char*, 16> kFeatures = {
    "dark mode for the dashboard", "bulk edit of issues", "SAML single sign-on", "CSV import of users",
    "keyboard shortcuts in the editor", "per-project webhooks", "weekly digest emails",
    "custom fields on the board", "audit trail export", "rate limits per token", "saved searches",
    "two-factor authentication", "time zone per user", "markdown preview in comments",
    "retention policy for logs", "API tokens with scopes"};
const std::array<const char*, 14> kTasks = {
    "Upgrade the database driver", "Rotate TLS certificates", "Clean up feature flags",
    "Document the deployment runbook", "Migrate CI to the new runners", "Archive old releases",
    "Review access permissions", "Set up alerting for disk usage", "Split the monolith build",
    "Update third-party licenses", "Benchmark the search index", "Remove the legacy REST endpoint",
    "Prepare the quarterly capacity report", "Renew the domain registrations"};
const std::array<const char*, 10> kComments = {
    "I can reproduce this on staging.", "Looks related to the last release.",
    "Could you attach the logs?", "Fixed in the latest build, please verify.",
    "Moving this to the next sprint.", "This needs a design review first.",
    "Customer reported it again today.", "Workaround: refresh the page.",
    "Estimated after grooming.", "Pairing on this tomorrow."};
const std::array<const char*, 8> kWork = {
    "Investigation", "Implementation", "Code review", "Writing tests", "Pairing session",
    "Deployment", "Debugging", "Documentation"};
const std::array<const char*, 6> kDescriptions = {
    "Steps to reproduce:\n1. Open the page\n2. Perform the action\n3. Observe the failure\n\nExpected: it works.",
    "Reported by support. See the attached log for details.",
    "This blocks the release checklist; please prioritise.",
    "Acceptance criteria:\n- works for admins\n- works for guests\n- covered by tests",
    "Follow-up of the incident review.",
    "Low risk change, but touches shared code."};

struct Weighted {
    const char* name;
    int weight;
};

// Draws x in [0, total) and walks the list, subtracting each weight until x falls inside one. With
// Bug 40 and Feature 25, a draw of 50 skips Bug, leaves 10, and lands on Feature. Each call uses
// exactly one draw, so reordering calls changes all later output for a seed.
const char* weighted(Random& r, std::initializer_list<Weighted> list) {
    int total = 0;
    for (auto& w : list) total += w.weight;
    int x = static_cast<int>(r.below(static_cast<std::size_t>(total)));
    for (auto& w : list) {
        if (x < w.weight) return w.name;
        x -= w.weight;
    }
    // This is reached only when no weight catches x, for example when every weight is 0. The first
    // name is then returned.
    return list.begin()->name;
}

// A project without its own "fields" list is treated as having every field. Only an explicit list
// is searched by name.
bool has_field(const json& project, const char* name) {
    if (!project.contains("fields")) return true;  // the default set has every field used here
    for (const auto& f : project["fields"]) {
        if (f.value("name", "") == name) return true;
    }
    return false;
}

}  // namespace

Fixture standard_world(std::int64_t now_ms) {
    // now_ms is rounded down to a whole day, so every sprint date below starts from the same day
    // boundary.
    std::int64_t today = now_ms - (now_ms % kDay);
    Fixture f;
    auto& doc = f.document();
    doc["token"] = "perm:demo-token";
    doc["me"] = "jdoe";
    doc["users"] = json::array();
    f.user("jdoe", "John Doe", "john.doe@example.com")
        .user("asmith", "Alice Smith", "alice.smith@example.com")
        .user("bwong", "Bo Wong", "bo.wong@example.com")
        .user("cgarcia", "Carla García", "carla.garcia@example.com")
        .user("dkim", "Dana Kim", "dana.kim@example.com")
        .user("eolsen", "Erik Olsen", "erik.olsen@example.com");
    // The last user added is marked banned; generate_issues never assigns issues to banned users
    // or makes them reporters.
    doc["users"].back()["banned"] = true;
    f.project("DEMO", "Demo Project", "jdoe");
    doc["projects"].back()["description"] = "The product everyone demos.";
    f.project("OPS", "Operations", "bwong");
    doc["projects"].back()["description"] = "Infrastructure, deployments and on-call work.";
    f.project("WEB", "Web Frontend", "asmith");
    doc["projects"].back()["description"] = "The customer-facing web application.";
    // A project with more kinds of fields: several versions, a number, a date.
    json web_fields = default_project_fields();
    web_fields.push_back({{"name", "Fix versions"}, {"type", "version[*]"}, {"values", {"1.0", "1.1", "2.0"}}});
    web_fields.push_back({{"name", "Story points"}, {"type", "integer"}});
    web_fields.push_back({{"name", "Due Date"}, {"type", "date"}});
    // Only this project gets an explicit "fields" list, so has_field returns true for every name
    // on the other two projects.
    doc["projects"].back()["fields"] = std::move(web_fields);

    // Two-week sprints; the one holding today is current.
    auto demo = f.board("Demo Board", {"DEMO"});
    for (int n = 1; n <= 6; ++n) {
        // Sprint n starts (n-5) fortnights from today, shifted 3 days back, and ends one hour
        // before the next one starts. Sprint 5 runs from today-3d to today+11d-1h, so it holds
        // today and is flagged current. The last argument is set only for sprints 1 and 2.
        std::int64_t start = today + (n - 5) * 14 * kDay - 3 * kDay;
        demo.sprint(fmt::format("Sprint {}", n), start, start + 14 * kDay - kHour, n == 5, n <= 2);
    }
    auto ops = f.board("Ops Kanban", {"OPS"});
    for (int n = 1; n <= 4; ++n) {
        // Weekly sprints named "Week 48" to "Week 51"; week 3 starts at today-2d and is the
        // current one.
        std::int64_t start = today + (n - 3) * 7 * kDay - 2 * kDay;
        ops.sprint(fmt::format("Week {}", 47 + n), start, start + 7 * kDay - kHour, n == 3);
    }
    auto web = f.board("Web Sprints", {"WEB", "DEMO"});
    for (int n = 1; n <= 4; ++n) {
        // Iteration 3 starts at today-5d and ends at today+9d-1h, so it holds today.
        std::int64_t start = today + (n - 3) * 14 * kDay - 5 * kDay;
        web.sprint(fmt::format("Iteration {}", n), start, start + 14 * kDay - kHour, n == 3);
    }

    f.article("DEMO-A-1", "DEMO", "Getting started", "# Getting started\n\nInstall the CLI and log in.\n");
    f.article("DEMO-A-2", "DEMO", "Release checklist", "- [ ] changelog\n- [ ] tag\n- [ ] announce\n");
    // Nests the second article under the first.
    doc["articles"].back()["parent"] = "DEMO-A-1";
    f.article("OPS-A-1", "OPS", "On-call handbook", "Escalate after 15 minutes without an answer.\n");
    f.add("vcsServers", {{"url", "https://gitea.example.com"}, {"type", "GiteaServer"}});
    f.add("vcsServers", {{"url", "https://github.com"}, {"type", "GitHubServer"}});
    f.add("vcsProcessors", {{"project", "DEMO"}, {"server", "https://gitea.example.com"}, {"path", "acme/demo"},
                            {"type", "GiteaChangesProcessor"}});
    return f;
}

// Appends count issues whose content depends only on seed and on what the document already holds.
// When open_and_mine is set, no issue is resolved and each one goes to "me" whenever the project
// has an Assignee field and "me" is known. Issue numbers continue after the highest number already
// used in each project.
void generate_issues(Fixture& fixture, std::size_t count, std::uint64_t seed, bool open_and_mine) {
    auto& doc = fixture.document();
    if (!doc.contains("projects") || doc["projects"].empty()) {
        // Without projects, the keys of a standard world built at a fixed time overwrite those
        // keys in the document. Existing issues are kept.
        Fixture world = standard_world(1797206400000);
        for (const char* key : {"token", "me", "users", "projects", "boards", "articles", "vcsServers", "vcsProcessors"}) {
            if (world.document().contains(key)) doc[key] = world.document()[key];
        }
    }
    if (!doc.contains("issues") || !doc["issues"].is_array()) doc["issues"] = json::array();
    // Taken by value, so the loop reads a snapshot while the document keeps growing.
    const json projects = doc["projects"];
    std::vector<std::string> logins;
    for (const auto& u : doc["users"]) {
        // logins keep document order, which also makes the first one the fallback for "me".
        if (!u.value("banned", false)) logins.push_back(u["login"].get<std::string>());
    }
    std::string me = doc.value("me", logins.empty() ? std::string() : logins.front());
    std::int64_t now = 1797206400000;
    for (const auto& b : doc.value("boards", json::array())) {
        for (const auto& s : b.value("sprints", json::array())) {
            // now becomes the start of a current sprint plus 3 days, and the last such sprint
            // wins. In the standard world that is the web board's current iteration, so now =
            // today-5d+3d = today-2d.
            if (s.value("current", false) && s.contains("start")) now = s["start"].get<std::int64_t>() + 3 * kDay;
        }
    }

    Random r(seed);
    std::vector<std::int64_t> numbers(projects.size(), 0);
    for (const auto& i : doc["issues"]) {
        std::string id = i.value("idReadable", "");
        for (std::size_t p = 0; p < projects.size(); ++p) {
            std::string prefix = projects[p]["shortName"].get<std::string>() + "-";
            // The dash in the prefix keeps "DEMO-" from matching an id of another project that
            // merely starts with those letters. With DEMO-7 already present, the next DEMO issue
            // is DEMO-8.
            if (id.rfind(prefix, 0) == 0) numbers[p] = std::max<std::int64_t>(numbers[p], std::stoll(id.substr(prefix.size())));
        }
    }
    std::vector<std::string> ids;  // of generated issues, for links
    for (std::size_t k = 0; k < count; ++k) {
        // Of every 5 issues, 3 go to the first project, 1 to the second and 1 to the third, a
        // 60/20/20 split. With fewer projects, the missing slots go to a random project.
        std::size_t p = k % 5 < 3 ? 0 : (k % 5 == 3 ? 1 : 2);
        if (p >= projects.size()) p = r.below(projects.size());
        const json& project = projects[p];
        std::string short_name = project["shortName"].get<std::string>();
        std::string id = fmt::format("{}-{}", short_name, ++numbers[p]);

        const char* type = weighted(r, {{"Bug", 40}, {"Feature", 25}, {"Task", 25}, {"Usability Problem", 5},
                                        {"Performance Problem", 5}});
        std::string summary;
        if (std::string(type) == "Feature") {
            summary = fmt::format("{} {}", r.pick(kFeatureVerbs), r.pick(kFeatures));
        } else if (std::string(type) == "Task") {
            summary = r.pick(kTasks);
        } else {
            // Bugs, usability and performance problems all use the subject, verb and trigger
            // pattern.
            summary = fmt::format("{} {} {}", r.pick(kSubjects), r.pick(kBugVerbs), r.pick(kTriggers));
        }
        // The draw happens before the && test, so it is used even when open_and_mine is set. That
        // keeps the rest of the sequence the same with or without the flag.
        bool resolved = r.chance(30) && !open_and_mine;
        const char* state = resolved ? weighted(r, {{"Fixed", 60}, {"Verified", 20}, {"Won't fix", 10}, {"Duplicate", 10}})
                                     : weighted(r, {{"Submitted", 20}, {"Open", 35}, {"In Progress", 30},
                                                    {"To be discussed", 10}, {"Reopened", 5}});
        // Issues are spaced 5 hours apart in creation order and end just before now, with up to 3
        // hours of jitter. With count 10, issue 0 is about 50 hours old and issue 9 about 5 hours
        // old.
        std::int64_t created = now - static_cast<std::int64_t>(count - k) * 5 * kHour - static_cast<std::int64_t>(r.below(4)) * kHour;
        std::int64_t updated = created + static_cast<std::int64_t>(r.below(20 * 24)) * kHour;
        // An update that would fall after now is pulled back to within 47 hours before now. The
        // next line then keeps it no earlier than created.
        if (updated > now) updated = now - static_cast<std::int64_t>(r.below(48)) * kHour;
        if (updated < created) updated = created;

        json fields = json::object();
        if (has_field(project, "Type")) fields["Type"] = type;
        if (has_field(project, "State")) fields["State"] = state;
        if (has_field(project, "Priority")) {
            fields["Priority"] = weighted(r, {{"Normal", 45}, {"Major", 25}, {"Minor", 15}, {"Critical", 10}, {"Show-stopper", 5}});
        }
        std::string assignee;
        if (has_field(project, "Assignee")) {
            int x = static_cast<int>(r.below(100));
            // Draws of 0..34 give "me" (35%), 35..84 give a random login (50%) and 85..99 leave
            // the issue unassigned, stored as null. If "me" is empty, draws under 35 fall through
            // to a random login.
            if ((x < 35 || open_and_mine) && !me.empty()) assignee = me;
            else if (x < 85 && !logins.empty()) assignee = r.pick(logins);
            fields["Assignee"] = assignee.empty() ? json(nullptr) : json(assignee);
        }
        if (has_field(project, "Estimation") && r.chance(60)) {
            static const std::array<std::int64_t, 8> minutes = {30, 60, 120, 240, 480, 960, 1440, 2400};
            fields["Estimation"] = r.pick(minutes);
        }

        // has_field is true for every name on projects without a list, so the extra contains()
        // check limits these fields to projects that declare them.
        if (has_field(project, "Fix versions") && project.contains("fields")) {
            static const std::array<const char*, 3> versions = {"1.0", "1.1", "2.0"};
            json list = json::array();
            // Zero to two versions, taken consecutively from k % 3: with k = 4 and two versions,
            // the result is "1.1" then "2.0".
            for (std::size_t v = 0, n = r.below(3); v < n; ++v) list.push_back(versions[(k + v) % versions.size()]);
            fields["Fix versions"] = std::move(list);
        }
        if (has_field(project, "Story points") && project.contains("fields") && r.chance(70)) {
            static const std::array<int, 5> points = {1, 2, 3, 5, 8};
            fields["Story points"] = r.pick(points);
        }
        if (has_field(project, "Due Date") && project.contains("fields") && r.chance(30)) {
            // Set to the start of now's day plus 0 to 29 whole days.
            fields["Due Date"] = now - now % (24 * kHour) + static_cast<std::int64_t>(r.below(30)) * 24 * kHour;
        }

        json issue = {{"idReadable", id}, {"project", short_name}, {"summary", summary}};
        issue["description"] = r.chance(70) ? json(r.pick(kDescriptions)) : json(nullptr);
        issue["reporter"] = logins.empty() ? json(nullptr) : json(r.pick(logins));
        issue["created"] = created;
        issue["updated"] = updated;
        // A resolved issue's resolution time equals its last update.
        if (resolved) issue["resolved"] = updated;
        issue["fields"] = std::move(fields);

        // Sprints of the boards that hold the project: most open work sits in a current or
        // recent sprint; older resolved work in earlier ones.
        json sprints = json::array();
        for (const auto& b : doc.value("boards", json::array())) {
            bool holds = false;
            for (const auto& bp : b.value("projects", json::array())) holds = holds || bp == short_name;
            const auto& list = b.value("sprints", json::array());
            // Because of short-circuiting, the 65% draw is made only for boards that hold the
            // project and have sprints.
            if (!holds || list.empty() || !r.chance(65)) continue;
            std::size_t current = 0;
            for (std::size_t s = 0; s < list.size(); ++s) {
                // The last sprint flagged current wins, and index 0 is used when none is flagged.
                if (list[s].value("current", false)) current = s;
            }
            // Resolved work lands in any sprint up to the current one. Open work lands in the
            // current sprint 75% of the time and otherwise in the next, capped at the last. On the
            // demo board, current is index 4 of 6, so open work goes to 4 or 5 and resolved work
            // to 0..4.
            std::size_t s = resolved ? r.below(current + 1) : std::min(list.size() - 1, current + (r.chance(75) ? 0 : 1));
            sprints.push_back({{"board", b["name"]}, {"sprint", list[s]["name"]}});
        }
        if (!sprints.empty()) issue["sprints"] = std::move(sprints);

        if (!logins.empty()) {
            json comments = json::array();
            // Zero to three comments, placed 7, 14 and 21 hours after creation.
            for (std::size_t c = 0, n = r.below(4); c < n; ++c) {
                comments.push_back({{"author", r.pick(logins)}, {"text", r.pick(kComments)},
                                    {"created", created + static_cast<std::int64_t>(c + 1) * 7 * kHour}});
            }
            if (!comments.empty()) issue["comments"] = std::move(comments);
            if (resolved || std::string(state) == "In Progress") {
                json work = json::array();
                // One to three entries, one day apart after creation. They are logged by the
                // assignee, or by a random login when there is none.
                for (std::size_t w = 0, n = 1 + r.below(3); w < n; ++w) {
                    static const std::array<std::int64_t, 6> minutes = {15, 30, 45, 60, 90, 120};
                    work.push_back({{"author", assignee.empty() ? r.pick(logins) : assignee},
                                    {"minutes", r.pick(minutes)},
                                    {"date", created + static_cast<std::int64_t>(w + 1) * kDay},
                                    {"text", r.pick(kWork)}});
                }
                issue["workItems"] = std::move(work);
            }
        }
        if (r.chance(10)) issue["tags"] = json::array({r.chance(50) ? "customer" : "tech-debt"});
        // Links point only at issues generated earlier in this call, so the first issue never gets
        // a link.
        if (!ids.empty() && r.chance(8)) {
            static const std::array<const char*, 3> types = {"Relates", "Depend", "Duplicate"};
            issue["links"] = json::array({{{"type", r.pick(types)}, {"direction", "OUTWARD"},
                                           {"issue", ids[r.below(ids.size())]}}});
        }
        if (r.chance(5)) {
            issue["attachments"] = json::array({{{"name", fmt::format("log-{}.txt", id)}, {"mimeType", "text/plain"},
                                                 {"content", fmt::format("2026-12-01 12:00:00 ERROR {} failed\n", summary)}}});
        }
        // The id is added after the link step, so an issue never links to itself.
        ids.push_back(id);
        doc["issues"].push_back(std::move(issue));
    }
}

}  // namespace fake_youtrack
