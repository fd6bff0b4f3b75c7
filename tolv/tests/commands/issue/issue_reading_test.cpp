// The issue reading commands in-process against the fake server: sprint show, history and
// inspect with their text and JSON forms, argument checks and the requests they send.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/issue/issue.hpp"
#include "fake_youtrack/server.hpp"
#include "support/drawn_columns.hpp"
#include "support/failure.hpp"
#include "support/test_context.hpp"
#include "youtrack_client/error.hpp"

namespace {

namespace cli = tolv::cli;
namespace issue = tolv::commands::issue;
using fake_youtrack::Call;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fault;
using fake_youtrack::Fixture;
using fake_youtrack::Store;
using tolv::testing::drawn_columns;
using tolv::testing::failure;
using tolv::testing::TestContext;
using json = nlohmann::ordered_json;

// Every recorded request target, GETs and writes alike, in the order sent.
std::vector<std::string> targets(const FakeYouTrack& server) {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(r.target);
    return out;
}

// Fixed head of every activity query; the tests append categories, date bounds and the paging
// pair.
const std::string kActivities =
    "/api/issues/DEMO-1/activities?fields=id,timestamp,author(login,fullName),category(id),field(name,customField(name)),"
    "added(name,id,localizedName,shortName,text),removed(name,id,localizedName,shortName,text)";

// ---- sprint show --------------------------------------------------------------------------

TEST(IssueSprintShow, ListsTheIssuesSprintsMarkingTheCurrentOnes) {
    Fixture f = Fixture::basic();
    // DEMO-1 is already in Sprint 2, as the output shows; this adds it to Sprint 1 on the same
    // board.
    f.issue_at(0).in_sprint("Demo Board", "Sprint 1");
    FakeYouTrack server(f);
    TestContext t(server);
    issue::sprint_show::run(t.ctx, {.issue_id = "DEMO-1"});
    // A current sprint gets a leading "*" and "[current]"; the others get two spaces, so the names
    // line up.
    EXPECT_EQ(t.out(), "Sprints for issue 'DEMO-1':\n* Sprint 2 [current]\n  Sprint 1\n");
    // One paged read of the issue's sprints, and nothing else.
    EXPECT_EQ(targets(server), (std::vector<std::string>{
                                   "/api/issues/DEMO-1/sprints?fields=id,name,isCurrent,start,finish,archived&$top=100&$skip=0"}));
}

TEST(IssueSprintShow, NoSprintsAndJson) {
    Fixture f = Fixture::basic();
    // The new issue becomes DEMO-4 and is in no sprint.
    f.issue("DEMO", "Loose");
    FakeYouTrack server(f);
    {
        TestContext t(server);
        issue::sprint_show::run(t.ctx, {.issue_id = "DEMO-4"});
        EXPECT_EQ(t.out(), "Sprints for issue 'DEMO-4':\n  (none)\n");
    }
    {
        TestContext t(server);
        issue::sprint_show::run(t.ctx, {.issue_id = "DEMO-4", .json = true});
        // In JSON, no sprints is an empty array, not "(none)".
        EXPECT_EQ(t.out(), "[]\n");
    }
    {
        TestContext t(server);
        issue::sprint_show::run(t.ctx, {.issue_id = "DEMO-1", .json = true});
        const json out = json::parse(t.out());
        ASSERT_EQ(out.size(), 1u);
        std::vector<std::string> keys;
        for (const auto& [k, v] : out[0].items()) keys.push_back(k);
        // JSON entries keep the fields in the order the query asked for them.
        EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "isCurrent", "start", "finish", "archived"}));
    }
    TestContext t(server);
    EXPECT_EQ(failure([&] { issue::sprint_show::run(t.ctx, {.issue_id = "DEMO-99"}); }).at(0), "list issue sprints");
}

// ---- history ------------------------------------------------------------------------------

cli::IssueHistoryArgs history_args(std::vector<std::string> categories = {}) {
    cli::IssueHistoryArgs a;
    a.issue_id = "DEMO-1";
    a.categories = std::move(categories);
    return a;
}

TEST(IssueHistory, AsksForTheElevenDefaultCategoriesOrThoseGiven) {
    FakeYouTrack server(Fixture::basic());
    {
        TestContext t(server);
        issue::history::run(t.ctx, history_args());
    }
    {
        TestContext t(server);
        issue::history::run(t.ctx, history_args({"CommentsCategory"}));
    }
    // With no categories, the eleven defaults go into one parameter joined by commas, encoded as
    // %2C; given categories replace the defaults.
    EXPECT_EQ(targets(server),
              (std::vector<std::string>{
                  kActivities +
                      "&categories=IssueCreatedCategory%2CCustomFieldCategory%2CSummaryCategory%2CDescriptionCategory%"
                      "2CIssueProjectCategory%2CCommentsCategory%2CLinksCategory%2CTagsCategory%2CSprintCategory%"
                      "2CAttachmentsCategory%2CWorkItemCategory&$top=100&$skip=0",
                  kActivities + "&categories=CommentsCategory&$top=100&$skip=0"}));
}

TEST(IssueHistory, DateBoundsAndArgumentChecks) {
    struct Case {
        std::optional<std::string> since, until;
        std::uint64_t limit;
        std::string query;                // the bounds as sent
        std::vector<std::string> error;   // or the failure, before any request
    };
    // Dates become midnight UTC in milliseconds: 2026-03-01 is day 20513, and 20513 × 86400000 =
    // 1772323200000. --until is the start of its day, so 2026-03-02 sends 1772409600000. The last
    // two cases show --limit is checked before the dates, and --since before --until. Each date
    // error has two parts: the option, then the expected format.
    const std::vector<Case> cases = {
        {"2026-03-01", std::nullopt, 100, "&start=1772323200000", {}},
        {std::nullopt, "2026-03-02", 100, "&end=1772409600000", {}},
        {"2026-03-01", "2026-03-02", 100, "&start=1772323200000&end=1772409600000", {}},
        {"1970-01-01", std::nullopt, 100, "&start=0", {}},
        {"01/03/2026", std::nullopt, 100, "", {"--since", "expected YYYY-MM-DD, got `01/03/2026`"}},
        {"2026-03-01", "2026-3-2", 100, "", {"--until", "expected YYYY-MM-DD, got `2026-3-2`"}},
        {"bad", "bad", 0, "", {"--limit must be at least 1"}},
        {"bad", "worse", 1, "", {"--since", "expected YYYY-MM-DD, got `bad`"}},
    };
    FakeYouTrack server(Fixture::basic());
    for (const auto& c : cases) {
        // The server is reused, so its request log is cleared for each case to see only that
        // case's requests.
        server.clear_requests();
        TestContext t(server);
        auto args = history_args({"CommentsCategory"});
        args.since = c.since;
        args.until = c.until;
        args.limit = c.limit;
        if (c.error.empty()) {
            issue::history::run(t.ctx, args);
            // A valid case sends exactly one request, with the bounds between the categories and
            // the paging.
            EXPECT_EQ(targets(server), (std::vector<std::string>{kActivities + "&categories=CommentsCategory" +
                                                                  c.query + "&$top=100&$skip=0"}));
        } else {
            EXPECT_EQ(failure([&] { issue::history::run(t.ctx, args); }), c.error)
                << c.since.value_or("-") << " " << c.until.value_or("-");
            // A rejected case sends nothing and prints nothing.
            EXPECT_TRUE(server.requests().empty());
            EXPECT_EQ(t.out(), "");
        }
    }
}

TEST(IssueHistory, OneLinePerChangeFromOldToNewValue) {
    // Built from scratch instead of from the basic fixture, so the issue's creation is its only
    // activity besides the three logged below.
    Fixture f;
    f.user("alice", "Alice Archer").user("nameless", "");
    f.project("DEMO", "Demo");
    f.issue("DEMO", "Busy").created(1772445600000).reporter("alice");
    FakeYouTrack server(f);
    server.with_store([](Store& s) {
        // The output shows the first value list is the added one and the second the removed one;
        // each line reads removed -> added.
        s.log_activity(0, "CustomFieldActivityItem", "CustomFieldCategory", {{"name", "State"}, {"$type", "CustomFilterField"}},
                       json::array({{{"name", "In Progress"}, {"$type", "StateBundleElement"}}}),
                       json::array({{{"name", "Open"}, {"$type", "StateBundleElement"}}}), 1772449200000, "me");
        // A null removed value prints as "-", and the added names are joined with ", ".
        s.log_activity(0, "TagsActivityItem", "TagsCategory", nullptr,
                       json::array({{{"name", "urgent"}}, {{"name", "backend"}}}), nullptr, 1772452800000, "alice");
        s.log_activity(0, "SummaryActivityItem", "SummaryCategory", {{"name", "summary"}},
                       std::string(100, 'x'), "Busy\x1b[2J", 1772456400000, "alice");
    });
    TestContext t(server);
    issue::history::run(t.ctx, history_args());
    // Four entries: the creation plus the three logged ones. 1772445600000 ms is 10:00 on
    // 2026-03-02 in UTC, and each logged activity comes one hour (3600000 ms) later. The
    // 100-character summary is cut to 57 x's plus "...", 60 in all, and the escape byte shows as
    // "^[".
    EXPECT_EQ(t.out(),
              "Activity history for DEMO-1 (4 entries):\n"
              "\n"
              "  2026-03-02 10:00 Alice Archer              IssueCreatedCategory   -              - -> -\n"
              "  2026-03-02 11:00 Me Myself                 CustomFieldCategory    State          Open -> In Progress\n"
              "  2026-03-02 12:00 Alice Archer              TagsCategory           -              - -> urgent, backend\n"
              "  2026-03-02 13:00 Alice Archer              SummaryCategory        summary        Busy^[[2J -> " +
                  std::string(57, 'x') + "...\n");

    TestContext j(server);
    auto args = history_args();
    args.json = true;
    // A limit of 2 returns the creation and the state change, so the oldest entries come first.
    args.limit = 2;
    issue::history::run(j.ctx, args);
    const json out = json::parse(j.out());
    ASSERT_EQ(out.size(), 2u);
    std::vector<std::string> keys;
    for (const auto& [k, v] : out[1].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "timestamp", "author", "category", "field", "added", "removed"}));
    // The JSON keeps the raw removed value instead of its summary.
    EXPECT_EQ(out[1]["removed"][0]["name"], "Open");
}

TEST(IssueHistory, ColumnsStartWhereTheTerminalDrawsThemWhateverTheNames) {
    // A token that the output must mask; the loop checks that a piece of it never appears.
    const std::string token = "perm:YWRtaW4=.NDUtMQ==.Q8wJmF3nZp1LxTr7KcHn";
    const std::vector<std::string> authors = {
        "\xE2\x9C\x85 Release bot",       // emoji
        "e\xCC\x81te\xCC\x81",            // combining accents
        "x\xE2\x80\x8By",                 // zero width space
        "\xE6\x97\xA5\xE6\x9C\xAC Team",  // CJK
        "Esc\x1b[1m bold",                // shown "^[[1m"
        "RTL\xE2\x80\xAE" "evil",         // shown "<U+202E>"
        "Lee,\tAnn",                      // a tab is shown as one space
        "Bot " + token,                   // shown masked
        "Lee\nAnn",                       // a line break is shown as one space
        "Jane\r\nDoe",                    // so is a CR LF line break
    };
    // The five field names are reused in turn (i % 5) across the ten authors.
    const std::vector<std::string> fields = {"Prio \xE2\x9C\x85", "\xE6\x97\xA5\xE6\x9C\xAC", "St\tate", "a\x07" "b",
                                             "Due\nDate"};
    Fixture f;
    f.token(token).user("creator", "Creator").project("DEMO", "Demo");
    // author0 to author9 each get one of the awkward names as full name.
    for (std::size_t i = 0; i < authors.size(); ++i) f.user("author" + std::to_string(i), authors[i]);
    f.issue("DEMO", "Busy").created(1772445600000).reporter("creator");
    FakeYouTrack server(f);
    server.with_store([&](Store& s) {
        for (std::size_t i = 0; i < authors.size(); ++i)
            s.log_activity(0, "CustomFieldActivityItem", "CustomFieldCategory", {{"name", fields[i % fields.size()]}},
                           json::array({{{"name", "New"}}}), json::array({{{"name", "Old"}}}),
                           1772449200000 + static_cast<std::int64_t>(i) * 60000, "author" + std::to_string(i));
    });
    TestContext t(server);
    issue::history::run(t.ctx, history_args());
    std::istringstream out(t.out());
    std::string line;
    std::getline(out, line);
    EXPECT_EQ(line, "Activity history for DEMO-1 (11 entries):");
    // The second read skips the blank line under the heading.
    std::getline(out, line);
    std::size_t rows = 0;
    // "  " + a 16-column time + " ": the author from column 19, the category from 45, the field
    // from 68 and the values from 83.
    while (std::getline(out, line)) {
        ++rows;
        EXPECT_EQ(line.find('\t'), std::string::npos) << line;
        const auto category = line.find("Category ");
        ASSERT_NE(category, std::string::npos) << line;
        // The first "Category " lies inside the category word, and the space before it marks where
        // that word starts.
        const auto category_start = line.rfind(' ', category) + 1;
        // The prefix up to the category must draw 45 columns whatever characters the author name
        // holds, so padding follows drawn width, not bytes.
        EXPECT_EQ(drawn_columns(line.substr(0, category_start)), 45u) << line;
        // The first row is the issue's creation, which has no values; the other ten changed Old to
        // New.
        const auto values = line.find(rows == 1 ? "- -> -" : "Old -> New");
        ASSERT_NE(values, std::string::npos) << line;
        EXPECT_EQ(drawn_columns(line.substr(0, values)), 83u) << line;
        EXPECT_EQ(line.find("Q8wJmF3nZp1L"), std::string::npos) << line;
    }
    // 11 rows: the creation plus ten logged changes.
    EXPECT_EQ(rows, 11u);
    // Escape, direction, bell, tab and line-break characters appear only in visible forms, and no
    // carriage return survives as "^M".
    EXPECT_NE(t.out().find("Esc^[[1m bold"), std::string::npos);
    EXPECT_NE(t.out().find("RTL<U+202E>evil"), std::string::npos);
    EXPECT_NE(t.out().find("Lee, Ann"), std::string::npos);
    EXPECT_NE(t.out().find("a^Gb"), std::string::npos);
    EXPECT_NE(t.out().find("Lee Ann"), std::string::npos);
    EXPECT_NE(t.out().find("Due Date"), std::string::npos);
    EXPECT_NE(t.out().find("Jane Doe"), std::string::npos);
    EXPECT_EQ(t.out().find("^M"), std::string::npos);
}

TEST(IssueHistory, AnEmptyWindowSaysSo) {
    FakeYouTrack server(Fixture::basic());
    TestContext t(server);
    auto args = history_args();
    // A window years before any activity.
    args.since = "2000-01-01";
    args.until = "2000-01-02";
    issue::history::run(t.ctx, args);
    // The text form says the window is empty; the JSON form below prints an empty array.
    EXPECT_EQ(t.out(), "No activities for DEMO-1 in the requested window.\n");
    TestContext j(server);
    args.json = true;
    issue::history::run(j.ctx, args);
    EXPECT_EQ(j.out(), "[]\n");
}

TEST(IssueHistory, SummariesOfValues) {
    struct Case {
        json value;
        std::string text;
    };
    // null, an empty array and an empty string give "-". Each array item gives one text, joined
    // with ", ": an empty name falls back to text, and shortName is preferred over name. An
    // object's localizedName is preferred over name, and presentation is used when it is the only
    // key. A non-string name shows the whole value as compact JSON. Booleans and numbers print as
    // written, and runs of whitespace collapse.
    const std::vector<Case> cases = {
        {nullptr, "-"},
        {json::array(), "-"},
        {json::array({{{"name", ""}, {"text", "t"}}, {{"shortName", "S"}, {"name", "n"}}}), "t, S"},
        {{{"localizedName", "L"}, {"name", "n"}}, "L"},
        {{{"presentation", "2h"}}, "2h"},
        {{{"name", 5}}, R"({"name":5})"},
        {true, "true"},
        {42, "42"},
        {"", "-"},
        {"  many   words  ", "many words"},
    };
    for (const auto& c : cases) EXPECT_EQ(issue::history::summarize(c.value), c.text) << c.value.dump();
}

// ---- inspect ------------------------------------------------------------------------------

TEST(IssueInspect, ShowsEverySectionOfAFullIssue) {
    Fixture f = Fixture::basic();
    auto one = f.issue_at(0);
    // CRLF and LF both end lines in the indented description.
    one.description("Steps:\r\n1. open /login\n2. submit\n");
    // 1765000000000 ms is 05:46:40 on 2025-12-06 UTC, so Note 3, three hours on, prints 08:46.
    // Only the last five of the seven comments are shown, with the line break and runs of spaces
    // collapsed.
    for (int c = 1; c <= 7; ++c) one.comment("bob", "Note " + std::to_string(c) + "\n  with   spaces", 1765000000000 + c * 3600000);
    // With both numbers zero, the work item prints "unknown-date" and "0m".
    one.work_item("alice", 0, 0, "Nothing yet");
    one.link("Depend", "OUTWARD", "DEMO-2").link("Relates", "BOTH", "DEMO-3");
    FakeYouTrack server(f);
    TestContext t(server);
    issue::inspect::run(t.ctx, {.issue_id = "DEMO-1"});
    // An unset spent time prints as N/A.
    EXPECT_EQ(t.out(),
              "DEMO-1: Login page crashes on empty password\n"
              "\n"
              "Description:\n"
              "  Steps:\n"
              "  1. open /login\n"
              "  2. submit\n"
              "\n"
              "Fields:\n"
              "  Type:        Bug\n"
              "  State:       Open\n"
              "  Priority:    Major\n"
              "  Assignee:    Me Myself\n"
              "  Estimation:  2h\n"
              "  Spent time:  N/A\n"
              "\n"
              "Sprints:\n"
              "  - Sprint 2 [current]\n"
              "\n"
              "Recent comments:\n"
              "  - 2025-12-06 08:46 Bob Baker: Note 3 with spaces\n"
              "  - 2025-12-06 09:46 Bob Baker: Note 4 with spaces\n"
              "  - 2025-12-06 10:46 Bob Baker: Note 5 with spaces\n"
              "  - 2025-12-06 11:46 Bob Baker: Note 6 with spaces\n"
              "  - 2025-12-06 12:46 Bob Baker: Note 7 with spaces\n"
              "\n"
              "Recent work items:\n"
              "  - 2025-12-07 00:00 1h 30m Me Myself: Investigated the crash\n"
              "  - unknown-date 0m Alice Archer: Nothing yet\n"
              "\n"
              "Links:\n"
              "  - Relates: DEMO-3 Typo on the settings page [resolved]\n"
              "  - Depend: DEMO-2 Export the issue list as CSV\n");
}

TEST(IssueInspect, AFailedPartIsAWarningAndTheRestIsShown) {
    FakeYouTrack server(Fixture::basic());
    // A 403 with a JSON body on DEMO-2's comments.
    server.fault("GET", "/api/issues/DEMO-2/comments", Fault::status_code(403, R"({"error":"Forbidden"})"));
    TestContext t(server);
    issue::inspect::run(t.ctx, {.issue_id = "DEMO-2"});
    const std::string out = t.out();
    EXPECT_NE(out.find("Recent comments:\n  (none)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Sprints:\n  - Sprint 2 [current]\n"), std::string::npos) << out;
    // The warning carries the URL and, after a colon, the body the server sent. Warnings come
    // last, after the links.
    EXPECT_TRUE(out.ends_with("\nLinks:\n  (none)\n\nWarnings:\n  - comments: HTTP 403 from " + server.base_url() +
                              "/api/issues/DEMO-2/comments?fields=id,created,updated,text,author(login,fullName)&$top=100&"
                              "$skip=0: {\"error\":\"Forbidden\"}\n"))
        << out;

    // A bodiless 403 for the JSON run.
    server.fault("GET", "/api/issues/DEMO-2/comments", Fault::status_code(403));
    TestContext j(server);
    issue::inspect::run(j.ctx, {.issue_id = "DEMO-2", .json = true});
    const json out_json = json::parse(j.out());
    std::vector<std::string> keys;
    for (const auto& [k, v] : out_json.items()) keys.push_back(k);
    // The failed part stays in the JSON as an empty array, and its message goes into warnings.
    EXPECT_EQ(keys, (std::vector<std::string>{"issue", "comments", "workItems", "sprints", "links", "warnings"}));
    EXPECT_EQ(out_json["comments"], json::array());
    ASSERT_EQ(out_json["warnings"].size(), 1u);
    EXPECT_TRUE(out_json["warnings"][0].get<std::string>().starts_with("comments: HTTP 403 from "));
}

TEST(IssueInspect, AnUnknownIssueFailsWithNothingPrinted) {
    FakeYouTrack server(Fixture::basic());
    TestContext t(server);
    const auto error = failure([&] { issue::inspect::run(t.ctx, {.issue_id = "DEMO-99"}); });
    ASSERT_EQ(error.size(), 2u);
    EXPECT_EQ(error[0], "inspect issue");
    EXPECT_TRUE(error[1].starts_with("HTTP 404 from ")) << error[1];
    EXPECT_EQ(t.out(), "");
    // Only the issue read is made: once it fails, none of the part reads follow.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(IssueInspect, LinkLabelsAndEmptyGroups) {
    FakeYouTrack server(Fixture::basic());
    // Replaces the links reply for every issue with groups that exercise the label choice.
    server.route("GET", "/api/issues/{id}/links", [](Call&) {
        auto group = [](json type, json issues) { return json{{"linkType", type}, {"issues", issues}}; };
        json one = json::array({{{"idReadable", "DEMO-2"}, {"summary", "Two"}}});
        return fake_youtrack::json_reply(json::array({
            group({{"name", ""}, {"localizedName", "Verwandt"}}, one),
            group({{"name", ""}, {"targetToSource", "is needed by"}}, one),
            group({{"name", ""}}, one),
            group({{"name", "Empty"}}, json::array()),
        }));
    });
    TestContext t(server);
    issue::inspect::run(t.ctx, {.issue_id = "DEMO-3"});
    // When name is empty the label is localizedName, else targetToSource, else "linked"; the group
    // with no issues is left out.
    EXPECT_TRUE(t.out().ends_with("Links:\n"
                                  "  - Verwandt: DEMO-2 Two\n"
                                  "  - is needed by: DEMO-2 Two\n"
                                  "  - linked: DEMO-2 Two\n"))
        << t.out();
}

}  // namespace
