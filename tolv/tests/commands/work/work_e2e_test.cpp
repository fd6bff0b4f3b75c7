// `tolv work` through the real binary: the daily check with an issue that cannot be read,
// and an issue with more work items than one page holds.
#include <gtest/gtest.h>

#include "fake_youtrack/server.hpp"
#include "support/tolv_runner.hpp"

namespace {

using fake_youtrack::Fault;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using tolv::testing::describe;
using tolv::testing::Sandbox;

constexpr std::int64_t kMarch5 = 1'709'596'800'000;  // 2024-03-05T00:00:00Z

TEST(WorkCheckE2E, AnUnreadableIssueIsNamedOnStandardErrorAndFailsTheCheck) {
    Fixture f;
    f.project("DEMO");
    f.issue("DEMO", "Logged").assignee("me").work_item("me", 30, kMarch5, "w");  // DEMO-1
    f.issue("DEMO", "Forbidden").assignee("me");                                 // DEMO-2
    f.issue("DEMO", "Logged too").assignee("me").work_item("me", 30, kMarch5, "w");
    FakeYouTrack server(f);
    server.fault("GET", "/api/issues/DEMO-2/timeTracking/workItems", Fault::status_code(403));
    Sandbox box;
    box.add_instance("test", server.base_url(), server.token());

    auto r = box.tolv({"work", "check", "--date", "2024-03-05"});
    EXPECT_EQ(r.status, 1) << describe(r);
    // Nothing claims that all is logged; the issue is named.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("could not check DEMO-2: HTTP 403 from "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Error: could not check the work items of 1 issue"), std::string::npos) << r.err;
    // The issue after it was still checked.
    EXPECT_EQ(server.requests_for("/api/issues/DEMO-3/").size(), 1u);
}

TEST(WorkListE2E, ReadsEveryPageOfWorkItems) {
    Fixture f;
    f.project("DEMO");
    auto issue = f.issue("DEMO", "Long-running");
    for (int i = 0; i < 130; ++i) issue.work_item("me", 10, kMarch5, "entry " + std::to_string(i + 1));
    FakeYouTrack server(f);
    Sandbox box;
    box.add_instance("test", server.base_url(), server.token());

    auto r = box.tolv({"work", "list", "DEMO-1"});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_NE(r.out.find("| entry 130 |"), std::string::npos);
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(server.requests()[1].target.ends_with("&$top=100&$skip=100"));
}

}  // namespace
