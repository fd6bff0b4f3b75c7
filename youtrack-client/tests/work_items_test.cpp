// Work items and the daily work check against the fake server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_youtrack/server.hpp"
#include "support.hpp"
#include "youtrack_client/work_items.hpp"

using fake_youtrack::Fault;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using fake_youtrack::Store;
using youtrack_client::client::Client;
namespace api = youtrack_client::api;
using client_test::client_for;
using client_test::Events;

namespace {

// One day in milliseconds. Item dates and check windows are epoch milliseconds.
constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kMarch5 = 1'709'596'800'000;  // 2024-03-05T00:00:00Z

// Each test installs a fresh Events subscriber and removes it in TearDown, so log lines captured
// in one test never reach another.
class WorkItems : public ::testing::Test {
protected:
    void SetUp() override { youtrack_client::log::set_subscriber(events); }
    void TearDown() override { youtrack_client::log::set_subscriber(nullptr); }
    std::shared_ptr<Events> events = std::make_shared<Events>();
};

// Sets the date of the issue's work item `n` (the fake keeps fixture dates at midnight).
void set_item_date(FakeYouTrack& server, const std::string& issue, std::size_t n, std::int64_t date) {
    // Writes straight into the fake's store, so later requests see the new date. find_issue is
    // dereferenced, so the issue must exist.
    server.with_store([&](Store& s) { s.issues[*s.find_issue(issue)].data["timeTracking"]["workItems"][n]["date"] = date; });
}

TEST_F(WorkItems, AddSendsPresentationAndTextOnly) {
    Fixture f;
    f.project("DEMO");
    f.issue("DEMO", "x");
    FakeYouTrack server(f);
    Client client = client_for(server);

    // 600 minutes are sent as the presentation string "600m". The text " " is whitespace but not
    // empty, so it passes the description check and is sent unchanged.
    api::add_work_item(client, "DEMO-1", 600, " ");
    auto posts = server.requests();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(posts[0].target, "/api/issues/DEMO-1/timeTracking/workItems?fields=date,duration(minutes),author(login),text");
    EXPECT_EQ(posts[0].body, R"({"duration":{"presentation":"600m"},"text":" "})");
}

TEST_F(WorkItems, AddChecksMinutesThenDescriptionBeforeSending) {
    FakeYouTrack server(Fixture{});
    Client client = client_for(server);
    struct Case {
        std::uint32_t minutes;
        const char* text;
        const char* error;
    };
    // Minutes are checked first, so with 0 minutes and empty text the error is about minutes. No
    // case reaches the server.
    for (const Case& c : {Case{0, "", "minutes must be positive"}, Case{0, "x", "minutes must be positive"},
                          Case{5, "", "description is required"}}) {
        try {
            api::add_work_item(client, "DEMO-1", c.minutes, c.text);
            ADD_FAILURE() << "expected an error";
        } catch (const api::ApiError& e) {
            EXPECT_EQ(e.kind(), api::ApiError::Kind::Invalid);
            EXPECT_EQ(e.message(), c.error);
        }
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WorkItems, ListPagesPastAHundredAndReadsNullTextAndAuthorAsEmpty) {
    Fixture f;
    f.project("DEMO");
    auto issue = f.issue("DEMO", "Long-running work");
    // 130 items is more than one page of 100, with durations of 1 to 130 minutes.
    for (int i = 0; i < 130; ++i) issue.work_item("me", i + 1, kMarch5, "item " + std::to_string(i + 1));
    FakeYouTrack server(f);
    server.with_store([](Store& s) {
        // The fourth item gets a null text and a null author, to show that both read as empty
        // strings.
        auto& item = s.issues[0].data["timeTracking"]["workItems"][3];
        item["text"] = nullptr;
        item["author"] = nullptr;
    });
    Client client = client_for(server);

    auto items = api::list_work_items(client, "DEMO-1");
    ASSERT_EQ(items.size(), 130u);
    EXPECT_EQ(items[129].text, "item 130");
    EXPECT_EQ(items[129].duration.minutes, 130);
    EXPECT_EQ(items[0].author.login, "me");
    EXPECT_EQ(items[3].text, "");
    EXPECT_EQ(items[3].author.login, "");

    const std::string base =
        "/api/issues/DEMO-1/timeTracking/workItems?fields=id,date,duration(minutes,presentation),author(login,fullName),text";
    auto reads = server.requests();
    ASSERT_EQ(reads.size(), 2u);
    // Pages use $top=100 with $skip rising by 100. The second page holds the last 30 items, and no
    // third request follows it.
    EXPECT_EQ(reads[0].target, base + "&$top=100&$skip=0");
    EXPECT_EQ(reads[1].target, base + "&$top=100&$skip=100");
}

TEST_F(WorkItems, DeleteEncodesBothIdsAndRefusesDotSegments) {
    Fixture f;
    f.project("DEMO");
    f.issue("DEMO", "x").work_item("me", 5, kMarch5, "a");
    FakeYouTrack server(f);
    Client client = client_for(server);
    // The id is taken from the server's own listing, so the test assumes nothing about its form.
    const std::string id = api::list_work_items(client, "DEMO-1").at(0).id;
    server.clear_requests();

    api::delete_work_item(client, "DEMO-1", id);
    EXPECT_TRUE(api::list_work_items(client, "DEMO-1").empty());
    auto requests = server.requests();
    EXPECT_EQ(requests.at(0).method, "DELETE");
    EXPECT_EQ(requests.at(0).target, "/api/issues/DEMO-1/timeTracking/workItems/" + id);
    EXPECT_EQ(requests.at(0).body, "");

    server.clear_requests();
    // ".." is refused before any request is sent. The next call is sent with both ids
    // percent-encoded and fails on the fake's 404, which leaves exactly one request.
    EXPECT_THROW(api::delete_work_item(client, "DEMO-1", ".."), api::ApiError);
    EXPECT_THROW(api::delete_work_item(client, "a b/c", "x y"), api::ApiError);  // 404 from the fake
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/api/issues/a%20b%2Fc/timeTracking/workItems/x%20y");
}

Fixture check_fixture() {
    Fixture f;
    f.user("alice");
    f.project("DEMO");
    // DEMO-1, DEMO-2 and DEMO-6 each start with one item at kMarch5. The test later moves DEMO-1's
    // item to the next midnight and DEMO-2's to one millisecond before it.
    f.issue("DEMO", "Item at the next midnight").assignee("me").work_item("me", 30, kMarch5, "a");       // DEMO-1
    f.issue("DEMO", "Item a millisecond before").assignee("me").work_item("me", 30, kMarch5, "b");       // DEMO-2
    f.issue("DEMO", "Unreadable").assignee("me");                                                         // DEMO-3
    f.issue("DEMO", "").assignee("me");                                                                   // DEMO-4
    // DEMO-5 is assigned to alice, so the for:me listing never includes it.
    f.issue("DEMO", "Someone else's").assignee("alice");                                                  // DEMO-5
    f.issue("DEMO", "Item at the start").assignee("me").work_item("me", 30, kMarch5, "c");               // DEMO-6
    return f;
}

TEST_F(WorkItems, CheckWindowIsHalfOpenAndUnreadableIssuesAreReported) {
    FakeYouTrack server(check_fixture());
    set_item_date(server, "DEMO-1", 0, kMarch5 + kDay);
    set_item_date(server, "DEMO-2", 0, kMarch5 + kDay - 1);
    server.faults("GET", "/api/issues/DEMO-3/timeTracking/workItems",
                  {Fault::status_code(500), Fault::status_code(500), Fault::status_code(500)});
    Client client = client_for(server);

    auto check = api::check_work(client, kMarch5, kMarch5 + kDay);
    // The window is [kMarch5, kMarch5 + kDay). DEMO-1's item on the upper bound falls outside, so
    // DEMO-1 is missing. DEMO-2's item one millisecond earlier and DEMO-6's item on the lower
    // bound count. DEMO-4 has no items and an empty summary, which gives "DEMO-4: ".
    EXPECT_EQ(check.missing, (std::vector<std::string>{"DEMO-1: Item at the next midnight", "DEMO-4: "}));
    ASSERT_EQ(check.unchecked.size(), 1u);
    EXPECT_EQ(check.unchecked[0].id_readable, "DEMO-3");
    EXPECT_TRUE(check.unchecked[0].error.starts_with("HTTP 500 from ")) << check.unchecked[0].error;

    int warnings = 0;
    for (const auto& l : events->lines) {
        if (l.starts_with("youtrack_client::api could not fetch work items for issue; skipping issue=DEMO-3 error=HTTP 500"))
            ++warnings;
    }
    // The skipped issue is logged exactly once, however many attempts were made.
    EXPECT_EQ(warnings, 1);

    auto lists = server.requests_for("/api/issues?");
    ASSERT_EQ(lists.size(), 1u);
    // The issue list asks only for idReadable, summary and updated, and one page covers all six
    // issues.
    EXPECT_EQ(lists[0].target, "/api/issues?fields=idReadable,summary,updated&query=for:me&$top=100&$skip=0");
    EXPECT_EQ(server.requests_for("/api/issues/DEMO-6/").at(0).target,
              "/api/issues/DEMO-6/timeTracking/workItems?fields=date&$top=100&$skip=0");
}

TEST_F(WorkItems, CheckReadsEveryPageOfIssuesAndItems) {
    Fixture f;
    f.project("DEMO");
    for (int i = 0; i < 105; ++i) f.issue("DEMO", "Issue " + std::to_string(i + 1)).assignee("me");
    auto busy = f.issue("DEMO", "Busy").assignee("me");  // DEMO-106: the logged item is the 120th
    // Only the 120th item falls in the window, and it sits on the second page of DEMO-106's items,
    // so finding it takes both item pages.
    for (int i = 0; i < 120; ++i) busy.work_item("me", 5, i == 119 ? kMarch5 : kMarch5 - 10 * kDay, "w");
    FakeYouTrack server(f);
    Client client = client_for(server);

    auto check = api::check_work(client, kMarch5, kMarch5 + kDay);
    // The 105 issues without items span two issue pages and are all missing. DEMO-106 is not
    // missing, which shows its second item page was read.
    EXPECT_EQ(check.missing.size(), 105u);
    EXPECT_EQ(check.missing.back(), "DEMO-105: Issue 105");
    EXPECT_TRUE(check.unchecked.empty());
}

TEST_F(WorkItems, CheckFailsWholeOnlyWhenTheIssueListFails) {
    Fixture f;
    f.project("DEMO");
    FakeYouTrack server(f);
    // The issue list answers 200 with an entry that lacks idReadable. Unlike a failure on one
    // issue's items, this aborts the whole check.
    server.fault("GET", "/api/issues", Fault::status_code(200, R"([{"summary":"no id"}])"));
    Client client = client_for(server);
    try {
        (void)api::check_work(client, 0, kDay);
        FAIL() << "expected an error";
    } catch (const api::ApiError& e) {
        EXPECT_TRUE(e.message().starts_with("decode response from ")) << e.message();
        auto chain = youtrack_client::error_chain(e);
        // The last entry in the chain is the decoder's own message, naming the missing field.
        EXPECT_NE(chain.back().find("missing field `idReadable`"), std::string::npos) << chain.back();
    }
}

}  // namespace
