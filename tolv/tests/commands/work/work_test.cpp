// `tolv work` run in-process against the fake server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/work/work.hpp"
#include "fake_youtrack/server.hpp"
#include "support/portable.hpp"
#include "support/test_context.hpp"

namespace {

using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using fake_youtrack::Store;
using tolv::testing::TestContext;
using tolv::testing::TestContextOptions;
namespace work = tolv::commands::work;

// Dates of work items and day windows are milliseconds since the epoch, so the next day starts at
// kMarch5 + 86'400'000, as the list and check tests below use.
constexpr std::int64_t kMarch5 = 1'709'596'800'000;  // 2024-03-05T00:00:00Z

// Shared fixture: a user with a full name, project DEMO, and DEMO-1 assigned to "me" with no work
// items. Tests add items through issue_at(0), and further issues take the next numbers (DEMO-2,
// DEMO-3).
Fixture one_issue() {
    Fixture f;
    f.user("alice", "Alice Archer");
    f.project("DEMO");
    f.issue("DEMO", "Login crashes").assignee("me");
    return f;
}

// dry_run and quiet set the global flags; input is what the command reads when it prompts the user
// for an answer.
TestContextOptions with(bool dry_run, bool quiet = false, std::string input = {}) {
    TestContextOptions o;
    o.globals.dry_run = dry_run;
    o.globals.quiet = quiet;
    o.input = std::move(input);
    return o;
}

// The description is passed as separate words, which the command joins with single spaces, so
// {"fixed", "the", "build"} becomes "fixed the build".
tolv::cli::WorkAddArgs add_args(std::uint32_t minutes, std::vector<std::string> words, bool json = false) {
    tolv::cli::WorkAddArgs a;
    a.issue_id = "DEMO-1";
    a.minutes = minutes;
    a.description = std::move(words);
    a.json = json;
    return a;
}

TEST(WorkAdd, SendsTheJoinedWordsAndReports) {
    FakeYouTrack server(one_issue());
    TestContext t(server);
    work::add::run(t.ctx, add_args(30, {"fixed", "the", "build"}));
    EXPECT_EQ(t.out(), "Work item added successfully.\n");
    auto posts = server.requests();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    // The target asks back only the fields listed after fields=, and the body sends the duration
    // as a presentation string: the minutes followed by "m".
    EXPECT_EQ(posts[0].target, "/api/issues/DEMO-1/timeTracking/workItems?fields=date,duration(minutes),author(login),text");
    EXPECT_EQ(posts[0].body, R"({"duration":{"presentation":"30m"},"text":"fixed the build"})");

    // A fresh context on the same server, so this JSON run posts a second work item; only its
    // output is compared.
    TestContext j(server);
    work::add::run(j.ctx, add_args(30, {"fixed", "the", "build"}, true));
    EXPECT_EQ(j.out(), R"({
  "issue": "DEMO-1",
  "action": "work-add",
  "minutes": 30,
  "description": "fixed the build",
  "dry_run": false,
  "ok": true
}
)");
}

TEST(WorkAdd, DryRunSendsNothing) {
    FakeYouTrack server(one_issue());
    // Every case runs with dry_run on. Quiet drops the plain DRY-RUN line but not the JSON object,
    // which still reports dry_run true and ok true.
    struct Case {
        bool quiet;
        bool json;
        std::string out;
    };
    for (const Case& c : {Case{false, false, "DRY-RUN: would log 45 minutes to DEMO-1 (a  b).\n"}, Case{true, false, ""},
                          Case{true, true, "{\n  \"issue\": \"DEMO-1\",\n  \"action\": \"work-add\",\n  \"minutes\": 45,\n"
                                           "  \"description\": \"a  b\",\n  \"dry_run\": true,\n  \"ok\": true\n}\n"}}) {
        TestContext t(server, with(true, c.quiet));
        // "a" and " b" are joined with one space, giving "a  b" with two spaces, so the words are
        // not trimmed before joining.
        work::add::run(t.ctx, add_args(45, {"a", " b"}, c.json));
        EXPECT_EQ(t.out(), c.out);
    }
    // Checked after all three cases, so no dry run, with or without JSON, may send a request.
    EXPECT_TRUE(server.requests().empty());
}

TEST(WorkAdd, ArgumentChecksComeAfterTheConfigurationAndBeforeAnyRequest) {
    FakeYouTrack server(one_issue());
    struct Case {
        std::uint32_t minutes;
        std::vector<std::string> words;
        const char* error;
    };
    // Zero minutes with the description "x" gives the minutes error, while zero minutes with an
    // empty description gives the description error, so the description is checked before the
    // minutes.
    for (const Case& c : {Case{0, {"x"}, "minutes must be a positive integer"}, Case{0, {""}, "description is required"},
                          Case{5, {""}, "description is required"}}) {
        TestContext t(server);
        try {
            work::add::run(t.ctx, add_args(c.minutes, c.words));
            ADD_FAILURE() << "expected an error";
        } catch (const youtrack_client::Error& e) {
            EXPECT_EQ(e.message(), c.error);
        }
    }
    EXPECT_TRUE(server.requests().empty());

    // Without a configured instance, the same bad arguments must fail with some other message,
    // which shows the configuration is loaded before any argument is checked.
    TestContextOptions no_instance;
    no_instance.with_instance = false;
    TestContext t(server, no_instance);
    try {
        work::add::run(t.ctx, add_args(0, {""}));
        ADD_FAILURE() << "expected an error";
    } catch (const youtrack_client::Error& e) {
        EXPECT_NE(e.message(), "description is required");  // the store's own message comes first
    }
}

// yes skips the confirmation prompt, as the last delete run below shows.
tolv::cli::WorkDeleteArgs delete_args(std::string work_id, bool yes = false, bool json = false) {
    tolv::cli::WorkDeleteArgs a;
    a.issue_id = "DEMO-1";
    a.work_id = std::move(work_id);
    a.yes = yes;
    a.json = json;
    return a;
}

// Reads the id the store generated for the first work item of the first issue, because fixtures do
// not choose ids.
std::string first_item_id(FakeYouTrack& server) {
    return server.with_store([](Store& s) {
        return s.issues[0].data["timeTracking"]["workItems"][0]["id"].get<std::string>();
    });
}

TEST(WorkDelete, AsksAndDeletesOnlyOnYes) {
    Fixture f = one_issue();
    f.issue_at(0).work_item("me", 30, kMarch5, "a");
    FakeYouTrack server(f);
    const std::string id = first_item_id(server);

    struct Case {
        std::string input;
        bool quiet;
        bool json;
        std::string out;
    };
    // The prompt is written to standard output before the answer is read, so it opens every
    // expected output below.
    const std::string prompt = "Delete work item " + id + " from DEMO-1? [y/N] ";
    // An empty answer, "n", "no" and "yess" all abort. Quiet drops the "Aborted." line, and JSON
    // reports ok false with aborted true.
    for (const Case& c : {Case{"n\n", false, false, prompt + "Aborted.\n"}, Case{"", false, false, prompt + "Aborted.\n"},
                          Case{"yess\n", true, false, prompt},
                          Case{"no\n", false, true,
                               prompt + "{\n  \"issue\": \"DEMO-1\",\n  \"action\": \"work-delete\",\n  \"work_id\": \"" + id +
                                   "\",\n  \"dry_run\": false,\n  \"ok\": false,\n  \"aborted\": true\n}\n"}}) {
        TestContext t(server, with(false, c.quiet, c.input));
        work::delete_::run(t.ctx, delete_args(id, false, c.json));
        EXPECT_EQ(t.out(), c.out) << c.input;
    }
    // None of the aborted runs may reach the server.
    EXPECT_TRUE(server.requests().empty());

    // A dry run does not prompt: no input is given and the output holds no question.
    TestContext dry(server, with(true));
    work::delete_::run(dry.ctx, delete_args(id));
    EXPECT_EQ(dry.out(), "DRY-RUN: would delete work item " + id + " from DEMO-1.\n");
    EXPECT_TRUE(server.requests().empty());

    // "  YES " confirms, so the answer is trimmed and compared regardless of case before the
    // DELETE is sent.
    TestContext yes(server, with(false, false, "  YES \n"));
    work::delete_::run(yes.ctx, delete_args(id));
    EXPECT_EQ(yes.out(), prompt + "Deleted work item " + id + " from DEMO-1.\n");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "DELETE");
    EXPECT_EQ(requests[0].target, "/api/issues/DEMO-1/timeTracking/workItems/" + id);
    EXPECT_EQ(requests[0].body, "");

    // With yes set, nothing is read. Deleting the item that is already gone fails, and the error
    // message names the action and the id.
    TestContext again(server);
    try {
        work::delete_::run(again.ctx, delete_args(id, true));
        ADD_FAILURE() << "expected an error";
    } catch (const youtrack_client::Error& e) {
        EXPECT_EQ(e.message(), "delete work item " + id);
    }
}

TEST(WorkList, TableJsonAndEmpty) {
    Fixture f = one_issue();
    f.issue_at(0).work_item("alice", 90, kMarch5, "Investigated").work_item("me", 480, kMarch5 + 86'400'000, "Fixed");
    f.issue("DEMO", "Nothing logged");
    FakeYouTrack server(f);
    // Edits the stored items after the fixture is built: both presentations are emptied so the
    // table formats the minutes itself, the second text gets escape bytes, and the second author
    // is removed.
    server.with_store([](Store& s) {
        auto& items = s.issues[0].data["timeTracking"]["workItems"];
        items[0]["duration"]["presentation"] = "";
        items[1]["duration"]["presentation"] = "";
        items[1]["text"] = "Fixed \x1b[31mred\x1b[0m";
        items[1]["author"] = nullptr;
    });

    TestContext t(server);
    tolv::cli::WorkListArgs args;
    args.issue_id = "DEMO-1";
    work::list::run(t.ctx, args);
    const std::string id0 = first_item_id(server);
    const std::string id1 = server.with_store(
        [](Store& s) { return s.issues[0].data["timeTracking"]["workItems"][1]["id"].get<std::string>(); });
    // 90 minutes are shown as "1h 30m", and the author's login is replaced by the full name from
    // the user record. A missing author is shown as "unknown", and escape bytes appear as ^[ in
    // the table.
    EXPECT_NE(t.out().find("| " + id0 + " | 2024-03-05 00:00 | 1h 30m   | Alice Archer | Investigated         |"),
              std::string::npos)
        << t.out();
    EXPECT_NE(t.out().find("| " + id1 + " | 2024-03-06 00:00 | 1d 2h    | unknown      | Fixed ^[[31mred^[[0m |"),
              std::string::npos)
        << t.out();

    TestContext j(server);
    args.json = true;
    work::list::run(j.ctx, args);
    EXPECT_NE(j.out().find("\"text\": \"Fixed \\u001b[31mred\\u001b[0m\""), std::string::npos) << j.out();
    EXPECT_NE(j.out().find("\"author\": {\n      \"login\": \"\",\n      \"fullName\": \"\"\n    }"), std::string::npos)
        << j.out();

    // DEMO-2 has no work items: plain output prints a sentence, and JSON prints an empty array.
    TestContext empty(server);
    args.issue_id = "DEMO-2";
    args.json = false;
    work::list::run(empty.ctx, args);
    EXPECT_EQ(empty.out(), "No work items on DEMO-2.\n");
    TestContext empty_json(server);
    args.json = true;
    work::list::run(empty_json.ctx, args);
    EXPECT_EQ(empty_json.out(), "[]\n");
}

TEST(WorkCheck, DayWindows) {
    using std::chrono::system_clock;
    const auto at = [](std::int64_t ms) { return system_clock::time_point(std::chrono::milliseconds(ms)); };
    // With an explicit date, the window is that UTC day from kMarch5 to one day later and is
    // labelled with the date, even though now is the epoch.
    auto w = work::check::window_for_date_ms(std::string("2024-03-05"), at(0));
    EXPECT_EQ(w.start, kMarch5);
    EXPECT_EQ(w.end, kMarch5 + 86'400'000);
    EXPECT_EQ(w.label, "2024-03-05");

    // Each bad date must fail with a message quoting the input. The cases are missing zero
    // padding, trailing text, an impossible day, an empty string and full-width digits.
    for (const char* bad : {"2024-3-5", "2024-03-05x", "2024-02-30", "", "２０２４-03-05"}) {
        try {
            (void)work::check::window_for_date_ms(std::string(bad), at(0));
            ADD_FAILURE() << bad;
        } catch (const youtrack_client::Error& e) {
            EXPECT_TRUE(e.message().starts_with("--date `" + std::string(bad) + "` not YYYY-MM-DD: ")) << e.message();
        }
    }

    // Without a date: local midnight by the offset in force at now (UTC when TZ says so).
    tolv::testing::set_process_env("TZ", "UTC");
    // Five hours past UTC midnight with TZ=UTC gives the same start as the explicit date, but the
    // label is "today".
    auto today = work::check::window_for_date_ms(std::nullopt, at(kMarch5 + 5 * 3'600'000));
    EXPECT_EQ(today.start, kMarch5);
    EXPECT_EQ(today.label, "today");
    tolv::testing::set_process_env("TZ", "Asia/Kolkata");  // UTC+05:30: 2024-03-05T20:00Z is already March 6 there
    auto ahead = work::check::window_for_date_ms(std::nullopt, at(kMarch5 + 20 * 3'600'000));
    // Expected start: the next UTC midnight minus 19'800'000 ms (5h30m), which is local midnight
    // of March 6 at UTC+05:30.
    if (ahead.start != kMarch5 + 86'400'000 - 19'800'000) {
        // No time zone data on this machine: the offset falls back to UTC.
        EXPECT_EQ(ahead.start, kMarch5);
    }
    // Whichever branch held, the window is exactly one day long.
    EXPECT_EQ(ahead.end - ahead.start, 86'400'000);
    // Unsets TZ so that later tests in the same process see no change.
    tolv::testing::set_process_env("TZ", std::nullopt);
}

TEST(WorkCheck, ReportsRowsOrThatAllIsLogged) {
    Fixture f = one_issue();  // DEMO-1 without work
    // An empty summary still gives a row, "DEMO-2: " with nothing after the colon.
    f.issue("DEMO", "").assignee("me");  // DEMO-2: empty summary
    f.issue("DEMO", "Done").assignee("me").work_item("me", 30, kMarch5, "w");  // DEMO-3
    FakeYouTrack server(f);
    tolv::cli::WorkCheckArgs args;
    args.date = "2024-03-05";
    TestContext t(server);
    work::check::run(t.ctx, args);
    // DEMO-3 has an item on kMarch5 and is left out; only issues without work on that day are
    // listed.
    EXPECT_EQ(t.out(), "- DEMO-1: Login crashes\n- DEMO-2: \n");

    TestContext j(server);
    args.json = true;
    work::check::run(j.ctx, args);
    EXPECT_EQ(j.out(), "[\n  \"DEMO-1: Login crashes\",\n  \"DEMO-2: \"\n]\n");

    Fixture all = one_issue();
    all.issue_at(0).work_item("me", 30, kMarch5, "w");
    FakeYouTrack logged(all);
    // Quiet does not suppress the all-logged sentence; in JSON the same result is an empty array.
    TestContext a(logged, with(false, true));
    args.json = false;
    work::check::run(a.ctx, args);
    EXPECT_EQ(a.out(), "All issues have work logged for 2024-03-05.\n");
    TestContext aj(logged);
    args.json = true;
    work::check::run(aj.ctx, args);
    EXPECT_EQ(aj.out(), "[]\n");
}

}  // namespace
