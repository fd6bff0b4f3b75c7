// Issue search against the fake server: paging, per-issue sprints, soft failures.
#include <gtest/gtest.h>

#include "fake_youtrack/server.hpp"
#include "youtrack_client/api.hpp"
#include "youtrack_client/log.hpp"
#include "support.hpp"

using fake_youtrack::Fault;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using youtrack_client::client::Client;
using youtrack_client::client::ClientOptions;
namespace api = youtrack_client::api;
using client_test::client_for;
using client_test::Events;

namespace {

// Builds one project DEMO, one board on it holding one sprint, and `count` open issues assigned to
// "me". The issues are numbered from 1, so their readable ids run from DEMO-1 up to DEMO-count, in
// that order.
Fixture my_issues(int count) {
    Fixture f;
    f.project("DEMO", "Demo");
    f.board("Main", {"DEMO"}).sprint("Sprint 1");
    for (int i = 0; i < count; ++i) f.issue("DEMO", "Issue " + std::to_string(i + 1)).assignee("me").state("Open");
    return f;
}

// Installs the shared Events collector as the log subscriber before each test and removes it
// afterwards, so `events->lines` holds only the lines logged during that test.
class IssueSearch : public ::testing::Test {
protected:
    void SetUp() override { youtrack_client::log::set_subscriber(events); }
    void TearDown() override { youtrack_client::log::set_subscriber(nullptr); }
    std::shared_ptr<Events> events = std::make_shared<Events>();
};

// 250 issues with pages of 100 take three list requests (skip 0, 100 and 200, the last page
// holding 50), plus one sprint request per issue, so the server sees 3 + 250 = 253 requests.
TEST_F(IssueSearch, FetchAllPagesByHundredWithOneSprintRequestPerIssue) {
    FakeYouTrack server(my_issues(250));
    Client client = client_for(server);
    auto issues = api::fetch_issues_all(client, "#Unresolved for:me");
    ASSERT_EQ(issues.size(), 250u);
    EXPECT_EQ(issues.front().id_readable, "DEMO-1");

    // The query "#Unresolved for:me" goes out percent-encoded ('#' as %23, space as %20, ':' as
    // %3A), and the paging parameters are appended after it.
    const std::string list = std::string("/api/issues?fields=idReadable,summary,customFields(name,value(login,"
                                         "fullName,presentation,name)),assignee(fullName,login)") +
                             "&query=%23Unresolved%20for%3Ame";
    auto lists = server.requests_for("/api/issues?");
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[0].target, list + "&$top=100&$skip=0");
    EXPECT_EQ(lists[1].target, list + "&$top=100&$skip=100");
    EXPECT_EQ(lists[2].target, list + "&$top=100&$skip=200");
    EXPECT_EQ(server.requests().size(), 3u + 250u);
    EXPECT_EQ(server.requests_for("/api/issues/DEMO-7/sprints").at(0).target, "/api/issues/DEMO-7/sprints?fields=id,name&$top=100&$skip=0");

    // Keeps only the page-progress and completion lines, in the order they were logged; page_len
    // is the number of issues a page actually returned, 50 on the third page here.
    std::vector<std::string> progress;
    for (const auto& l : events->lines)
        if (l.find("fetched issue page") != std::string::npos || l.find("issue search complete") != std::string::npos)
            progress.push_back(l);
    EXPECT_EQ(progress, (std::vector<std::string>{
                            "youtrack_client::api fetched issue page skip=0 page_size=100 page_len=100",
                            "youtrack_client::api fetched issue page skip=100 page_size=100 page_len=100",
                            "youtrack_client::api fetched issue page skip=200 page_size=100 page_len=50",
                            "youtrack_client::api issue search complete total=250",
                        }));
}

// 200 issues fill two full pages exactly, and a full page does not show that the list has ended,
// so a third request comes back empty before the search stops.
TEST_F(IssueSearch, ExactMultipleOfPageSizeCostsOneEmptyPage) {
    FakeYouTrack server(my_issues(200));
    Client client = client_for(server);
    EXPECT_EQ(api::fetch_issues_all(client, "for:me").size(), 200u);
    EXPECT_EQ(server.requests_for("/api/issues?").size(), 3u);
}

// A 404 on one issue's sprint read becomes one warning naming the issue and the error; the page
// still returns all three issues, with DEMO-2 left with no sprints.
TEST_F(IssueSearch, FailedSprintReadIsAWarningAndTheIssueKeepsNoSprints) {
    Fixture f = my_issues(3);
    FakeYouTrack server(f);
    server.fault("GET", "/api/issues/DEMO-2/sprints", Fault::status_code(404));
    Client client = client_for(server);
    auto issues = api::fetch_issues_page(client, "for:me", std::nullopt, std::nullopt);
    ASSERT_EQ(issues.size(), 3u);
    EXPECT_TRUE(issues[1].sprints.empty());
    int warnings = 0;
    for (const auto& l : events->lines) {
        if (l.find("could not fetch sprints for issue; continuing") != std::string::npos) {
            ++warnings;
            EXPECT_NE(l.find("issue=DEMO-2 error=HTTP 404 from "), std::string::npos) << l;
        }
    }
    EXPECT_EQ(warnings, 1);
    // No paging parameters unless asked for.
    EXPECT_EQ(server.requests_for("/api/issues?").at(0).target.find("$top"), std::string::npos);
}

// A limit of 10 with no skip adds only $top=10 and returns 10 of the 12 issues. After that, three
// 500 replies on the list endpoint come out as a Client-kind ApiError whose message ends with the
// third reply's body "c", so the request was tried three times before the error was raised.
TEST_F(IssueSearch, PageParametersAndListFailure) {
    FakeYouTrack server(my_issues(12));
    Client client = client_for(server);
    auto page = api::fetch_issues_page(client, "for:me", 10, std::nullopt);
    EXPECT_EQ(page.size(), 10u);
    EXPECT_TRUE(server.requests_for("/api/issues?").at(0).target.ends_with("&query=for%3Ame&$top=10"));

    server.faults("GET", "/api/issues", {Fault::status_code(500, "a"), Fault::status_code(500, "b"), Fault::status_code(500, "c")});
    try {
        (void)api::fetch_issues_all(client, "for:me");
        FAIL() << "expected an ApiError";
    } catch (const api::ApiError& e) {
        EXPECT_EQ(e.kind(), api::ApiError::Kind::Client);
        EXPECT_TRUE(e.message().starts_with("HTTP 500 from ")) << e.message();
        EXPECT_TRUE(e.message().ends_with(": c")) << e.message();
    }
}

// fetch_issues takes no paging arguments, yet it still returns all 130 issues, which is more than
// one page of 100.
TEST_F(IssueSearch, UnpagedSearchStillReadsPastTheServiceCap) {
    FakeYouTrack server(my_issues(130));
    Client client = client_for(server);
    EXPECT_EQ(api::fetch_issues(client, "for:me").size(), 130u);
}

}  // namespace
