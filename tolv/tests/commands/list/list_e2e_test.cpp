// `tolv list` end to end: the real binary against the loopback fake YouTrack, and the
// ordering helpers in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/list.hpp"
#include "fake_youtrack/server.hpp"
#include "support/drawn_columns.hpp"
#include "support/tolv_runner.hpp"

namespace {

using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fault;
using fake_youtrack::Fixture;
using fake_youtrack::IssueBuilder;
using tolv::testing::describe;
using tolv::testing::RunOptions;
using tolv::testing::RunResult;
using tolv::testing::Sandbox;
using json = nlohmann::ordered_json;

// Appends a raw issue record to the fixture's "issues" array and returns a builder for that last
// entry, so chained setters shape the issue just added.
IssueBuilder add_issue(Fixture& f, const std::string& id, const std::string& summary) {
    f.add("issues", {{"idReadable", id}, {"summary", summary}});
    return f.issue_at(f.document()["issues"].size() - 1);
}

// Projects AB and XY (the standard fields) hold three issues of mine, in the service order
// XY-9, AB-10, AB-9. Project QA has other fields ("Assignee(s)", "Spent time", and text
// fields named summary and Summary); project ZZ has nothing but a Type.
Fixture list_world() {
    // Alice exists so QA-1 can hold two users in a multi-user field.
    Fixture f;
    f.user("alice", "Alice Liddell");
    f.project("AB", "Alpha Beta").project("XY", "Xylophone").project("QA", "Quality").project("ZZ", "Sleepy");
    f.project_field("QA", {{"name", "Type"}, {"type", "enum[1]"}, {"values", {{{"name", "Bug"}}, {{"name", "Task"}}}}});
    f.project_field("QA", {{"name", "State"},
                           {"type", "state[1]"},
                           {"values", {{{"name", "Submitted"}}, {{"name", "Open"}}, {{"name", "Fixed"}, {"isResolved", true}}}}});
    f.project_field("QA", {{"name", "Assignee(s)"}, {"type", "user[*]"}});
    f.project_field("QA", {{"name", "Spent time"}, {"type", "period"}});
    f.project_field("QA", {{"name", "summary"}, {"type", "string"}});
    f.project_field("QA", {{"name", "Summary"}, {"type", "string"}});
    f.project_field("ZZ", {{"name", "Type"}, {"type", "enum[1]"}, {"values", {{{"name", "Task"}}}}});
    // Board Main spans AB and XY; its two sprints let one issue belong to both at once.
    f.board("Main", {"AB", "XY"}).sprint("Sprint 1").sprint("Sprint 2");

    // XY-9 sits in both sprints, which the table shows as "Sprint 1, Sprint 2".
    add_issue(f, "XY-9", "Write the docs").type("Task").state("Open").assignee("me").in_sprint("Main", "Sprint 1").in_sprint(
        "Main", "Sprint 2");
    add_issue(f, "AB-10", "Fix the login").type("Bug").state("In Progress").assignee("me").estimation(90).in_sprint(
        "Main", "Sprint 2");
    // An explicit null State must come out as N/A rather than fail the row.
    add_issue(f, "AB-9", "Crash on start").field("State", nullptr).assignee("me");
    // QA-1 carries lower- and upper-case summary fields to test that the reserved "summary" key is
    // not overwritten in JSON.
    add_issue(f, "QA-1", "Flaky test")
        .state("Open")
        .field("Assignee(s)", json::array({"me", "alice"}))
        .field("Spent time", 45)
        .field("summary", "not the summary")
        .field("Summary", "Capital");
    add_issue(f, "QA-2", "Nobody's job").state("Open").field("Assignee(s)", nullptr);
    add_issue(f, "ZZ-1", "Bare issue").type("Task");
    return f;
}

// Issues AB-1 ... AB-n, all mine and unresolved, in no sprint.
Fixture many_issues(int count) {
    Fixture f;
    f.project("AB");
    for (int i = 0; i < count; ++i) f.issue("AB", "Issue " + std::to_string(i + 1)).assignee("me").state("Open");
    return f;
}

// The rows of a rendered table, each a list of trimmed cells (header row first).
std::vector<std::vector<std::string>> table_rows(const std::string& out) {
    // Only lines starting with "| " are rows: this skips the "+---" borders and the "|---"
    // separators, whose second character is '-', but keeps the header row.
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.starts_with("| ")) continue;
        std::vector<std::string> cells;
        std::size_t start = 1;
        // Each cell runs from just after one bar to the next " |". In "| 1 | AB-9 |", the first "
        // |" is found at index 3, which gives the cell " 1", trimmed to "1", and the search
        // resumes at index 5.
        for (std::size_t bar; (bar = line.find(" |", start)) != std::string::npos; start = bar + 2) {
            std::string cell = line.substr(start, bar - start);
            // An all-space cell trims to "": find_first_not_of returns npos and erases everything,
            // then npos + 1 wraps to 0.
            cell.erase(0, cell.find_first_not_of(' '));
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
        }
        rows.push_back(cells);
    }
    return rows;
}

// Returns the final line with its newline. The search starts at size - 2 so the trailing newline
// itself is skipped; for "...+\n3 issues\n" it yields "3 issues\n".
std::string last_line(const std::string& out) {
    if (out.size() < 2) return out;
    const auto nl = out.rfind('\n', out.size() - 2);
    return out.substr(nl == std::string::npos ? 0 : nl + 1);
}

// Each test starts its own fake server from a fixture and runs the real binary through the
// sandbox, which holds the instance configuration.
class ListE2E : public ::testing::Test {
protected:
    // Must be called before list() or list_requests(), since both use `server`.
    void start(Fixture fixture) {
        server = std::make_unique<FakeYouTrack>(std::move(fixture));
        sandbox.add_instance("main", server->base_url(), server->token());
    }
    // Prepends the "list" subcommand so each test passes only its options.
    RunResult list(std::vector<std::string> args, RunOptions options = {}) {
        args.insert(args.begin(), "list");
        return sandbox.tolv(std::move(args), std::move(options));
    }
    // Matching "/api/issues?" picks out the issue-list fetches and leaves out the per-issue
    // "/api/issues/<id>/sprints" reads.
    std::vector<fake_youtrack::RecordedRequest> list_requests() const { return server->requests_for("/api/issues?"); }
    // The expected list target before paging parameters; the caller passes the query already
    // URL-encoded, e.g. "%23Unresolved%20for%3Ame".
    std::string list_path(const std::string& encoded_query) const {
        return "/api/issues?fields=idReadable,summary,customFields(name,value(login,fullName,presentation,name)),"
               "assignee(fullName,login)&query=" + encoded_query;
    }

    Sandbox sandbox;
    std::unique_ptr<FakeYouTrack> server;
};

// AB-9 comes before AB-10 because grouping orders by the number, not by text; the estimation of 90
// minutes shows as "1h 30m".
TEST_F(ListE2E, DefaultListIsMyUnresolvedIssuesGroupedByProject) {
    start(list_world());
    const RunResult r = list({});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "+---+-------+------+-------------+------------+------------+--------------------+-----------+----------------+\n"
              "| # | ID    | Type | Status      | Estimation | Spent Time | Sprint             | Assignee  | Title          |\n"
              "+============================================================================================================+\n"
              "| 1 | AB-9  | Bug  | N/A         | N/A        | N/A        | N/A                | Me Myself | Crash on start |\n"
              "|---+-------+------+-------------+------------+------------+--------------------+-----------+----------------|\n"
              "| 2 | AB-10 | Bug  | In Progress | 1h 30m     | N/A        | Sprint 2           | Me Myself | Fix the login  |\n"
              "|---+-------+------+-------------+------------+------------+--------------------+-----------+----------------|\n"
              "| 3 | XY-9  | Task | Open        | N/A        | N/A        | Sprint 1, Sprint 2 | Me Myself | Write the docs |\n"
              "+---+-------+------+-------------+------------+------------+--------------------+-----------+----------------+\n"
              "3 issues\n");

    // One page of up to 100 with the default query, then one sprint request per issue.
    const auto lists = list_requests();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].target, list_path("%23Unresolved%20for%3Ame") + "&$top=100&$skip=0");
    EXPECT_EQ(lists[0].header("Authorization").value_or(""), "Bearer " + server->token());
    // 4 = the one list page plus one sprint read for each of the three issues.
    EXPECT_EQ(server->requests().size(), 4u);
    for (const char* id : {"XY-9", "AB-10", "AB-9"})
        EXPECT_EQ(server->requests_for(std::string("/api/issues/") + id + "/sprints").size(), 1u) << id;
}

// The first run's list request is lists[0], so lists[1] and lists[2] are the plain and --all runs,
// whose targets must match.
TEST_F(ListE2E, GroupByNoneKeepsTheServiceOrderAndHiddenAllChangesNothing) {
    start(list_world());
    const RunResult none = list({"--group-by", "none"});
    ASSERT_EQ(none.status, 0) << describe(none);
    std::vector<std::string> ids;
    // Column 1 is the ID, and row 0 is the header, hence "ID" first.
    for (const auto& row : table_rows(none.out)) ids.push_back(row.at(1));
    EXPECT_EQ(ids, (std::vector<std::string>{"ID", "XY-9", "AB-10", "AB-9"}));

    const RunResult plain = list({});
    const RunResult all = list({"--all"});
    ASSERT_EQ(all.status, 0) << describe(all);
    EXPECT_EQ(all.out, plain.out);
    const auto lists = list_requests();
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[2].target, lists[1].target);
}

// Only QA's issues match, so this shows how fields other than the standard ones render.
TEST_F(ListE2E, MissingValuesShowNotAvailableAndUnassigned) {
    start(list_world());
    const RunResult r = list({"--query", "project: QA", "--group-by", "none"});
    ASSERT_EQ(r.status, 0) << describe(r);
    const auto rows = table_rows(r.out);
    // Header plus QA-1 and QA-2.
    ASSERT_EQ(rows.size(), 3u) << r.out;
    EXPECT_EQ(rows[1], (std::vector<std::string>{"1", "QA-1", "Bug", "Open", "N/A", "45m", "N/A",
                                                 "Me Myself, Alice Liddell", "Flaky test"}));
    // An empty list of users is an array, shown as its JSON text like any other array value.
    EXPECT_EQ(rows[2], (std::vector<std::string>{"2", "QA-2", "Bug", "Open", "N/A", "N/A", "N/A", "[]", "Nobody's job"}));

    // A project without State, Estimation, Spent time or Assignee fields at all; one row: singular.
    const RunResult bare = list({"--query", "project: ZZ"});
    ASSERT_EQ(bare.status, 0) << describe(bare);
    const auto bare_rows = table_rows(bare.out);
    ASSERT_EQ(bare_rows.size(), 2u) << bare.out;
    EXPECT_EQ(bare_rows[1], (std::vector<std::string>{"1", "ZZ-1", "Task", "N/A", "N/A", "N/A", "N/A", "unassigned",
                                                      "Bare issue"}));
    // The count line uses the singular for exactly one issue.
    EXPECT_EQ(last_line(bare.out), "1 issue\n");
}

// Each case checks the decoded "query" parameter of the single list request.
TEST_F(ListE2E, QueryOptionIsTrimmedAndBlankMeansNoQuery) {
    start(list_world());
    struct Case {
        std::vector<std::string> args;
        std::string sent;  // the decoded query parameter
    };
    // A blank query falls back to the default filters; --include-resolved drops "#Unresolved", and
    // an explicit query replaces every filter.
    const std::vector<Case> cases = {
        {{"--query", "  project: ZZ \t"}, "project: ZZ"},
        {{"-q", "   "}, "#Unresolved for:me"},
        {{"--query", "   ", "--include-resolved"}, "for:me"},
        {{"--query", "#XY", "--include-resolved"}, "#XY"},  // a query replaces every filter
        {{"--assignee", "unassigned", "--type", "Task"}, "#Unresolved assignee: unassigned Type: Task"},
    };
    for (const auto& c : cases) {
        // Clearing per case leaves list_requests() holding only this run's fetch.
        server->clear_requests();
        const RunResult r = list(c.args);
        EXPECT_EQ(r.status, 0) << describe(r);
        const auto lists = list_requests();
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(lists[0].query("query").value_or("<none>"), c.sent);
    }
}

// Exit status 1 with an error that has no cause chain, and the fake server must have seen nothing.
TEST_F(ListE2E, ASprintFilterWithoutABoardFailsBeforeAnyRequest) {
    start(list_world());
    const RunResult r = list({"--sprint", "Sprint 1"});
    EXPECT_EQ(r.status, 1) << describe(r);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("Error: ")) << r.err;
    EXPECT_EQ(r.err.find("Caused by"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("config set board"), std::string::npos) << r.err;
    EXPECT_TRUE(server->requests().empty());

    // With a configured board the sprint filter names it.
    sandbox.add_instance("main", server->base_url(), server->token(), true, "board_name: Main\n");
    // Only XY-9 is in Sprint 1, so one row is expected.
    const RunResult with_board = list({"--sprint", "Sprint 1", "--group-by", "none"});
    ASSERT_EQ(with_board.status, 0) << describe(with_board);
    // The board name comes from the configuration and the sprint name is wrapped in braces.
    EXPECT_EQ(list_requests().at(0).query("query").value_or(""), "#Unresolved for:me Board Main: {Sprint 1}");
    EXPECT_EQ(last_line(with_board.out), "1 issue\n");
}

// When --top or --skip is given, the command makes one request carrying only those parameters
// instead of paging.
TEST_F(ListE2E, TopAndSkipMakeOneRequestWithOnlyTheGivenParameters) {
    start(list_world());
    struct Case {
        std::vector<std::string> args;
        std::string suffix;
        std::size_t rows;
    };
    // Skipping 50 of three issues gives no rows but still a header row.
    const std::vector<Case> cases = {
        {{"--skip", "1"}, "&$skip=1", 2},
        {{"--top", "2"}, "&$top=2", 2},
        {{"--top", "1", "--skip", "2"}, "&$top=1&$skip=2", 1},
        {{"--skip", "50"}, "&$skip=50", 0},
    };
    for (const auto& c : cases) {
        server->clear_requests();
        const RunResult r = list(c.args);
        ASSERT_EQ(r.status, 0) << describe(r);
        const auto lists = list_requests();
        ASSERT_EQ(lists.size(), 1u) << c.suffix;
        EXPECT_EQ(lists[0].target, list_path("%23Unresolved%20for%3Ame") + c.suffix);
        // +1 for the header row that table_rows keeps.
        EXPECT_EQ(table_rows(r.out).size(), c.rows + 1) << r.out;
    }
}

// Even with no issues the table keeps its header and borders, and the count reads "0 issues".
TEST_F(ListE2E, EmptyResults) {
    start(list_world());
    const RunResult table = list({"--query", "#Resolved"});
    ASSERT_EQ(table.status, 0) << describe(table);
    EXPECT_EQ(table.out,
              "+---+----+------+--------+------------+------------+--------+----------+-------+\n"
              "| # | ID | Type | Status | Estimation | Spent Time | Sprint | Assignee | Title |\n"
              "+==============================================================================+\n"
              "+---+----+------+--------+------------+------------+--------+----------+-------+\n"
              "0 issues\n");
    const RunResult json_out = list({"--query", "#Resolved", "--json"});
    ASSERT_EQ(json_out.status, 0) << describe(json_out);
    EXPECT_EQ(json_out.out, "[]\n");
}

// The array is written element by element; its text must still be exactly the pretty form of
// the whole array (two-space indentation at every depth, one final newline).
TEST_F(ListE2E, JsonTextIsThePrettyFormOfTheWholeArray) {
    // Each case yields at least two issues, so the separators between elements are exercised.
    start(list_world());
    const std::vector<std::vector<std::string>> cases = {
        {"--json"},
        {"--json", "--custom-fields"},
        {"--query", "project: QA", "--json", "--custom-fields"},
        {"--json", "--top", "2", "--skip", "1"},
    };
    for (const auto& args : cases) {
        const RunResult r = list(args);
        ASSERT_EQ(r.status, 0) << describe(r);
        const json parsed = json::parse(r.out);
        ASSERT_GE(parsed.size(), 2u) << r.out;
        // Re-serialising the parsed output with two-space indentation must give back the exact
        // bytes printed.
        EXPECT_EQ(r.out, parsed.dump(2) + "\n") << args.size();
    }
}

// In the flattened JSON, custom fields follow idReadable and summary, a field that clashes with a
// reserved key is dropped, and "sprints" comes last.
TEST_F(ListE2E, JsonFlattensFieldsAroundTheReservedKeys) {
    start(list_world());
    const RunResult r = list({"--query", "project: QA", "--json"});
    ASSERT_EQ(r.status, 0) << describe(r);
    // The last element closes before the array bracket, each on its own line.
    ASSERT_TRUE(r.out.ends_with("}\n]\n")) << r.out;
    const json out = json::parse(r.out);
    ASSERT_EQ(out.size(), 2u);
    const json& first = out[0];
    std::vector<std::string> keys;
    // ordered_json keeps the key order as printed, so the whole order can be compared.
    for (const auto& [k, v] : first.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"idReadable", "summary", "Type", "State", "Assignee(s)", "Spent time",
                                              "Summary", "sprints"}));
    EXPECT_EQ(first["idReadable"], "QA-1");
    EXPECT_EQ(first["summary"], "Flaky test");  // the field named "summary" does not overwrite it
    EXPECT_EQ(first["Summary"], "Capital");
    EXPECT_EQ(first["Assignee(s)"], "Me Myself, Alice Liddell");
    EXPECT_EQ(first["Spent time"], "45m");
    // QA issues belong to no sprint, so the value is an empty array, not null.
    EXPECT_EQ(first["sprints"], json::array());
    EXPECT_EQ(out[1]["Assignee(s)"], "[]");

    // Sprints carry all six keys of the sprint writer; --custom-fields adds the raw list on top.
    const RunResult raw = list({"--query", "#XY", "--json", "--custom-fields"});
    ASSERT_EQ(raw.status, 0) << describe(raw);
    const json xy = json::parse(raw.out).at(0);
    EXPECT_EQ(xy["Type"], "Task");
    ASSERT_EQ(xy["sprints"].size(), 2u);
    std::vector<std::string> sprint_keys;
    for (const auto& [k, v] : xy["sprints"][0].items()) sprint_keys.push_back(k);
    EXPECT_EQ(sprint_keys.size(), 6u) << xy["sprints"][0].dump();
    EXPECT_EQ(xy["sprints"][0]["name"], "Sprint 1");
    EXPECT_EQ(xy["sprints"][1]["name"], "Sprint 2");
    std::vector<std::string> xy_keys;
    for (const auto& [k, v] : xy.items()) xy_keys.push_back(k);
    ASSERT_FALSE(xy_keys.empty());
    // With --custom-fields the raw field list is appended after every flattened key.
    EXPECT_EQ(xy_keys.back(), "customFields");
    bool found_state = false;
    for (const auto& cf : xy["customFields"]) {
        if (cf["name"] == "State") {
            found_state = true;
            EXPECT_EQ(cf["value"]["name"], "Open") << cf.dump();
        }
    }
    EXPECT_TRUE(found_state) << xy.dump(2);
}

// A full page of 100 may mean more issues, so a second page at skip 100 is fetched; its emptiness
// ends the paging.
TEST_F(ListE2E, ExactlyOneHundredIssuesTakeASecondEmptyPage) {
    start(many_issues(100));
    const RunResult r = list({});
    ASSERT_EQ(r.status, 0) << describe(r);
    const auto lists = list_requests();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_TRUE(lists[0].target.ends_with("&$top=100&$skip=0")) << lists[0].target;
    EXPECT_TRUE(lists[1].target.ends_with("&$top=100&$skip=100")) << lists[1].target;
    EXPECT_EQ(last_line(r.out), "100 issues\n");
}

TEST_F(ListE2E, PagesOfAHundredPastTheServiceDefaultCap) {
    // The fake answers at most 42 records when $top is absent, like the real service.
    start(many_issues(250));
    const RunResult r = list({});
    ASSERT_EQ(r.status, 0) << describe(r);
    const auto lists = list_requests();
    // 250 issues take pages of 100, 100 and 50; the short page ends the loop.
    ASSERT_EQ(lists.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lists[i].query("$top").value_or(""), "100");
        EXPECT_EQ(lists[i].query("$skip").value_or(""), std::to_string(i * 100));
    }
    // Three list pages plus one sprint read per issue.
    EXPECT_EQ(server->requests().size(), 3u + 250u);
    for (int n : {1, 100, 101, 250})
        EXPECT_EQ(server->requests_for("/api/issues/AB-" + std::to_string(n) + "/sprints").size(), 1u) << n;
    EXPECT_EQ(last_line(r.out), "250 issues\n");
    const auto rows = table_rows(r.out);
    // Header plus 250 rows. AB-250 last shows numeric ordering: text ordering would put AB-100
    // before AB-2.
    ASSERT_EQ(rows.size(), 251u);
    EXPECT_EQ(rows[1].at(1), "AB-1");
    EXPECT_EQ(rows[250].at(1), "AB-250");
    // No -v and no TOLVANE_LOG: the client's progress events stay silent.
    EXPECT_EQ(r.out.find("fetched issue page"), std::string::npos);
    EXPECT_EQ(r.err, "");
}

// Sprint reads page by 100 as well, so 150 sprints take two requests, of 100 and 50.
TEST_F(ListE2E, AnIssueInMoreSprintsThanTheServiceDefaultPageShowsThemAll) {
    // The fake hands out 42 sprints when "$top" is absent; the issue sits in 150.
    Fixture f;
    f.project("AB");
    auto board = f.board("Main", {"AB"});
    for (int s = 1; s <= 150; ++s) board.sprint("Sprint " + std::to_string(s));
    auto issue = f.issue("AB", "Long-lived").assignee("me").state("Open");
    for (int s = 1; s <= 150; ++s) issue.in_sprint("Main", "Sprint " + std::to_string(s));
    start(std::move(f));

    const RunResult r = list({"--json"});
    ASSERT_EQ(r.status, 0) << describe(r);
    const json out = json::parse(r.out);
    ASSERT_EQ(out.size(), 1u);
    const json& sprints = out[0]["sprints"];
    ASSERT_EQ(sprints.size(), 150u);
    for (int s = 0; s < 150; ++s) EXPECT_EQ(sprints[s]["name"], "Sprint " + std::to_string(s + 1));

    const auto reads = server->requests_for("/api/issues/AB-1/sprints");
    // Both requests go to the same issue path and differ only in $skip.
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].target, "/api/issues/AB-1/sprints?fields=id,name&$top=100&$skip=0");
    EXPECT_EQ(reads[1].target, "/api/issues/AB-1/sprints?fields=id,name&$top=100&$skip=100");
}

// A failed sprint read leaves that issue's Sprint cell N/A without failing the command; the
// warning shows only when client logging is turned on.
TEST_F(ListE2E, AFailedSprintReadShowsNotAvailableAndWarnsOnlyWhenAsked) {
    start(list_world());
    const std::vector<std::string> args = {"--group-by", "none"};
    // The fault is re-registered each pass because each run uses it up; unused_faults() confirms
    // this at the end.
    for (bool client_warnings : {false, true}) {
        RunOptions options;
        // NO_COLOR keeps the log line free of colour codes so the substring match below works.
        if (client_warnings) options.env = {"TOLVANE_LOG=youtrack_client=warn", "NO_COLOR=1"};
        server->fault("GET", "/api/issues/XY-9/sprints", Fault::status_code(404));
        const RunResult r = list(args, options);
        ASSERT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(r.err, "");
        const auto rows = table_rows(r.out);
        ASSERT_EQ(rows.size(), 4u) << r.out;
        EXPECT_EQ(rows[1].at(1), "XY-9");
        // Column 6 is Sprint; row 1 is XY-9 because --group-by none keeps the service order.
        EXPECT_EQ(rows[1].at(6), "N/A");
        EXPECT_EQ(rows[2].at(6), "Sprint 2");
        const bool warned = r.out.find("could not fetch sprints for issue; continuing") != std::string::npos;
        if (!client_warnings) {
            EXPECT_FALSE(warned) << r.out;
            EXPECT_TRUE(r.out.starts_with("+---+")) << r.out;
        } else {
            // One log line on stdout, before the table.
            EXPECT_TRUE(warned) << r.out;
            // The warning goes to stdout as the first line, before the table border.
            const std::string first = r.out.substr(0, r.out.find('\n'));
            EXPECT_NE(first.find(" WARN youtrack_client::api: could not fetch sprints for issue; continuing issue=XY-9 "
                                 "error=HTTP 404 from " +
                                 server->base_url() + "/api/issues/XY-9/sprints?fields=id,name&$top=100&$skip=0"),
                      std::string::npos)
                << first;
        }
    }
    EXPECT_TRUE(server->unused_faults().empty());
}

// Three 500 responses are used up by three tries, and the report names the step and then the HTTP
// cause with its full URL.
TEST_F(ListE2E, AFailingListPrintsTheErrorReportAfterThreeTries) {
    start(list_world());
    server->faults("GET", "/api/issues",
                   {Fault::status_code(500, "boom"), Fault::status_code(500, "boom"), Fault::status_code(500, "boom")});
    const RunResult r = list({});
    EXPECT_EQ(r.status, 1) << describe(r);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: fetch issues\n\nCaused by:\n    HTTP 500 from " + server->base_url() +
                         list_path("%23Unresolved%20for%3Ame") + "&$top=100&$skip=0: boom\n");
    EXPECT_EQ(list_requests().size(), 3u);
    EXPECT_TRUE(server->unused_faults().empty());

    // The single-page fetch names its own step.
    server->faults("GET", "/api/issues", {Fault::status_code(404, "gone")});
    // With --top the single-page fetch is used, and its error context differs from the paged one.
    const RunResult page = list({"--top", "5"});
    EXPECT_EQ(page.status, 1) << describe(page);
    EXPECT_EQ(page.out, "");
    EXPECT_TRUE(page.err.starts_with("Error: fetch issues page\n\nCaused by:\n    HTTP 404 from ")) << page.err;
}

// The table's lines of `out` (those that start with "+" or "|"), as the terminal's columns.
std::vector<std::size_t> table_line_widths(const std::string& out) {
    // Widths are terminal columns from drawn_columns, not bytes, so wide and multibyte characters
    // count correctly.
    std::vector<std::size_t> widths;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with('+') || line.starts_with('|')) {
            // A raw tab would make the measured width depend on the terminal's tab stops, so any
            // tab in a table line fails the test.
            EXPECT_EQ(line.find('\t'), std::string::npos) << "a raw tab in " << line;
            widths.push_back(tolv::testing::drawn_columns(line));
        }
    return widths;
}

TEST_F(ListE2E, ATerminalGetsATableThatFitsItsWidth) {
    TOLV_SKIP_ON_WINDOWS("needs a pseudo-terminal of a chosen width for standard output");
    Fixture f;
    f.project("AB");
    f.issue("AB", "Audit log returns 500 when two admins edit the same record at the very same moment")
        .assignee("me")
        .state("To be discussed")
        .type("Usability Problem");
    f.issue("AB", "Exporting a board with more than a thousand cards leaves the browser tab unresponsive")
        .assignee("me")
        .state("Open");
    // Emoji and CJK take two columns each, an accented letter one.
    f.issue("AB", "\xE2\x9C\x85 Release 2.0 \xF0\x9F\x9A\x80 ready").assignee("me").state("Open");
    f.issue("AB", "Fix \xE2\x9D\x8C crash on \xE2\xAD\x90 rating \xE2\x98\x95 break \xF0\x9F\xAA\xB2 caf\xC3\xA9 \xE6\x97\xA5")
        .assignee("me")
        .state("Open");
    // Tabs, as text pasted from a spreadsheet brings them, at the start, middle and end.
    f.issue("AB", "Col A\tCol B\tCol C").assignee("me").state("Open").type("Bug\tFix");
    f.issue("AB", "\tIndented title").assignee("me").state("Open");
    f.issue("AB", "Trailing tab\t").assignee("me").state("Open");
    start(std::move(f));
    const RunResult plain = list({});
    ASSERT_EQ(plain.status, 0) << describe(plain);
    // The first line is the top border; it must exceed 120 columns so every width below forces
    // wrapping.
    EXPECT_GT(plain.out.find('\n'), 120u) << "the fixture should not fit 120 columns by itself";
    // In a pipe every line of the table is as wide as its top border.
    const auto natural = table_line_widths(plain.out);
    ASSERT_FALSE(natural.empty()) << plain.out;
    // Every table line has the same width as the first.
    EXPECT_EQ(std::count(natural.begin(), natural.end(), natural.front()), static_cast<long>(natural.size())) << plain.out;
    // 80 columns is narrower than the nine headers side by side: their headers must wrap too.
    for (unsigned short columns : {80, 100, 120}) {
        RunOptions terminal;
        terminal.terminal_columns = columns;
        // Standard output is a pseudo-terminal of the given width, and the table must fit within
        // it.
        const RunResult fitted = list({}, terminal);
        ASSERT_EQ(fitted.status, 0) << describe(fitted);
        const auto widths = table_line_widths(fitted.out);
        ASSERT_FALSE(widths.empty()) << fitted.out;
        EXPECT_LE(widths.front(), columns) << fitted.out;
        EXPECT_EQ(std::count(widths.begin(), widths.end(), widths.front()), static_cast<long>(widths.size())) << fitted.out;
        EXPECT_TRUE(fitted.out.ends_with("+\n7 issues\n")) << fitted.out;
    }
}

// The instance registered by start() is picked up with no instance option; the other runs must
// print the same output as that default.
TEST_F(ListE2E, ConfigFileAndInstanceStoreBothWork) {
    start(list_world());
    const std::vector<std::string> args = {"--query", "project: ZZ"};
    // The default pointer.
    const RunResult by_default = list(args);
    ASSERT_EQ(by_default.status, 0) << describe(by_default);
    EXPECT_EQ(last_line(by_default.out), "1 issue\n");

    // An explicit instance, by option and by environment, beside a default that points elsewhere.
    sandbox.add_instance("other", "http://127.0.0.1:1", "wrong", true);
    for (const RunOptions& options : {RunOptions{}, RunOptions{{"TOLVANE_INSTANCE=main"}}}) {
        std::vector<std::string> a = args;
        // Without the environment variable, the same choice is made with the --instance option.
        if (options.env.empty()) a.insert(a.end(), {"--instance", "main"});
        const RunResult r = list(a, options);
        ASSERT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(r.out, by_default.out);
    }

    // A --config file bypasses the store entirely, even a broken one.
    tolv::testing::write_file(sandbox.pointer_file(), "default: [broken\n");
    const auto file = sandbox.dir() / "elsewhere" / "tolv.yml";
    tolv::testing::write_file(file, "url: " + server->base_url() + "\ntoken: " + server->token() + "\n");
    for (const RunOptions& options : {RunOptions{}, RunOptions{{"TOLVANE_CONFIG=" + file.string()}}}) {
        std::vector<std::string> a = args;
        if (options.env.empty()) a.insert(a.end(), {"--config", file.string()});
        const RunResult r = list(a, options);
        ASSERT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(r.out, by_default.out);
    }
}

// Each configuration problem exits 1 with the store's message, and the last check shows no request
// reached the server.
TEST_F(ListE2E, ConfigurationErrorsAreTheStoresOwnMessages) {
    start(list_world());
    const RunResult unknown = list({"--instance", "nope"});
    EXPECT_EQ(unknown.status, 1) << describe(unknown);
    EXPECT_EQ(unknown.out, "");
    const std::string path = sandbox.instance_file("nope").string();
    EXPECT_TRUE(unknown.err.starts_with("Error: load instance 'nope' from " + path + "\n\nCaused by:\n    0: config file not found at " +
                                        path + ", please run 'tolv auth login --base-url <url>'\n    1: "))
        << unknown.err;
    // Loading fails before any fetch step is attempted.
    EXPECT_EQ(unknown.err.find("fetch"), std::string::npos) << unknown.err;

    // No instance at all.
    std::filesystem::remove_all(sandbox.app_dir());
    // Removing the app directory leaves no instance at all.
    const RunResult none = list({});
    EXPECT_EQ(none.status, 1) << describe(none);
    EXPECT_EQ(none.err, "Error: no instance configured. Run `tolv auth login --base-url <url>` to create one.\n");

    // A file without a token.
    const auto file = sandbox.dir() / "no-token.yml";
    // An empty quoted token counts as unset.
    tolv::testing::write_file(file, "url: " + server->base_url() + "\ntoken: \"\"\n");
    const RunResult no_token = list({"--config", file.string()});
    EXPECT_EQ(no_token.status, 1) << describe(no_token);
    EXPECT_EQ(no_token.err, "Error: url and token must be set; run 'tolv auth login --base-url <url>'\n");
    EXPECT_TRUE(server->requests().empty());
}

// ---- ordering helpers, in-process ------------------------------------------------------

TEST(ListOrdering, PrefixAndNumberOfIds) {
    namespace list = tolv::commands::list;
    struct Case {
        const char* id;
        const char* prefix;
        std::uint64_t number;
    };
    // The prefix is what comes before the last '-' ("A-B-3" gives "A-B"). Non-digits, a trailing
    // space, two plus signs or a value past 2^64 - 1 give 0, while a single '+' is accepted.
    const std::vector<Case> cases = {
        {"ABC-12", "ABC", 12}, {"ABC", "ABC", 0},       {"ABC-", "ABC", 0},      {"ABC-x1", "ABC", 0},
        {"ABC-+7", "ABC", 7},  {"ABC-++7", "ABC", 0},   {"ABC--7", "ABC-", 7},   {"A-B-3", "A-B", 3},
        {"ABC-1 ", "ABC", 0},  {"ABC-18446744073709551615", "ABC", 18446744073709551615ull},
        {"ABC-18446744073709551616", "ABC", 0},          {"", "", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list::project_prefix(c.id), c.prefix) << c.id;
        EXPECT_EQ(list::issue_number(c.id), c.number) << c.id;
    }
}

// Grouping orders by prefix, then by number, and keeps equal keys in input order.
TEST(ListOrdering, GroupingIsAStableSortByPrefixThenNumber) {
    namespace list = tolv::commands::list;
    auto issues_of = [](std::vector<std::pair<std::string, std::string>> ids) {
        std::vector<youtrack_client::models::Issue> issues;
        for (auto& [id, summary] : ids) {
            youtrack_client::models::Issue i;
            i.id_readable = id;
            i.summary = summary;
            issues.push_back(i);
        }
        return issues;
    };
    auto order = [](const std::vector<youtrack_client::models::Issue>& issues) {
        std::string out;
        for (const auto& i : issues) out += (out.empty() ? "" : " ") + i.id_readable + (i.summary.empty() ? "" : "/" + i.summary);
        return out;
    };
    // The two AB-7 entries differ only by summary so the output shows whether their input order
    // (b, then a) was kept.
    auto issues = issues_of({{"XY-9", ""}, {"ABC-1", ""}, {"AB-10", ""}, {"ABC", ""}, {"AB-9", ""}, {"AB-7", "b"},
                             {"ABC-x1", ""}, {"AB-7", "a"}, {"ABC-2", ""}, {"ABC-10", ""}});
    auto kept = issues;
    // None must leave the order untouched.
    list::apply_grouping(kept, tolv::cli::ListGroupBy::None);
    EXPECT_EQ(order(kept), order(issues));
    list::apply_grouping(issues, tolv::cli::ListGroupBy::Project);
    // "ABC" and "ABC-x1" both have number 0, so they come before ABC-1 in input order, and AB
    // sorts before ABC.
    EXPECT_EQ(order(issues), "AB-7/b AB-7/a AB-9 AB-10 ABC ABC-x1 ABC-1 ABC-2 ABC-10 XY-9");
}

}  // namespace
