// Daily sync against the fake server: which steps run, in which order, and what a failure
// reports as already done.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_youtrack/server.hpp"
#include "support.hpp"
#include "youtrack_client/daily_sync.hpp"

using fake_youtrack::Fault;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using youtrack_client::client::Client;
using client_test::client_for;
namespace api = youtrack_client::api;

namespace {

// The fake server records each request as method plus target with its query string, so these must
// match the client's fields lists exactly.
const std::string kWork = "POST /api/issues/DEMO-1/timeTracking/workItems?fields=date,duration(minutes),author(login),text";
const std::string kComment = "POST /api/issues/DEMO-1/comments?fields=id,text";
const std::string kState = "POST /api/issues/DEMO-1?fields=idReadable,customFields(name,value(name))";

// Braced requests give minutes, comment text, state and work text in that order, as the rows bear
// out; steps run work item, comment, state, and a failure stops the rest.
TEST(DailySync, StepsAndFailures) {
    struct Row {
        std::string name;
        api::DailySyncRequest request;
        std::function<void(FakeYouTrack&)> faults;
        std::vector<std::string> writes;     // POSTs in order
        std::vector<std::string> completed;  // the result, or the failure's completed steps
        std::string error;                   // empty: success; else the failure's text starts with it
    };
    auto none = [](FakeYouTrack&) {};
    // The failing-state rows need no fault: the fake server answers 400 to Nope and to a single
    // space, which is sent rather than dropped as blank. A failed request still appears in the
    // writes, but its step is left out of completed.
    const std::vector<Row> rows = {
        {"a work text alone is nothing to do", {0, "", "", "w"}, none, {}, {},
         "nothing to do: provide --minutes, --comment, or --state"},
        {"minutes without a text fail before the state is touched", {30, "", "Fixed", ""}, none, {}, {},
         "work log requires --work or --comment when --minutes is set"},
        {"a comment alone", {0, "c", "", ""}, none, {kComment}, {"added comment"}, ""},
        {"a state alone", {0, "", "Fixed", ""}, none, {kState}, {"set state to Fixed"}, ""},
        {"minutes and a comment: the comment serves twice", {30, "c", "", ""}, none, {kWork, kComment},
         {"logged 30 minutes", "added comment"}, ""},
        {"all three in order", {30, "c", "Fixed", "w"}, none, {kWork, kComment, kState},
         {"logged 30 minutes", "added comment", "set state to Fixed"}, ""},
        {"the work item fails: nothing completed",
         {30, "c", "Fixed", "w"},
         [](FakeYouTrack& s) { s.fault("POST", "/api/issues/DEMO-1/timeTracking/workItems", Fault::status_code(500)); },
         {kWork},
         {},
         "HTTP 500 from "},
        {"the comment fails after the work item",
         {30, "c", "Fixed", ""},
         [](FakeYouTrack& s) { s.fault("POST", "/api/issues/DEMO-1/comments", Fault::status_code(500)); },
         {kWork, kComment},
         {"logged 30 minutes"},
         "HTTP 500 from "},
        {"the state fails after two steps", {45, "c", "Nope", ""}, none, {kWork, kComment, kState},
         {"logged 45 minutes", "added comment"}, "HTTP 400 from "},
        {"a state of one space is asked for", {0, "", " ", ""}, none, {kState}, {}, "HTTP 400 from "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh server per row keeps faults and the request record from leaking into the next
        // row.
        FakeYouTrack server(Fixture::basic());
        row.faults(server);
        Client client = client_for(server);
        std::vector<std::string> completed;
        std::string error;
        // Validation refusals arrive as DailySyncFailure too, with no POST sent and no step
        // completed.
        try {
            completed = api::daily_sync(client, "DEMO-1", row.request);
        } catch (const api::DailySyncFailure& f) {
            completed = f.completed();
            error = f.message();
            // The failure adds nothing of its own: its message and error chain equal those of the
            // error it carries.
            EXPECT_EQ(f.message(), f.error().message());
            EXPECT_EQ(youtrack_client::error_chain(f), youtrack_client::error_chain(f.error()));
        }
        std::vector<std::string> writes;
        // Only POSTs are compared, so any reads the sync makes do not affect the rows.
        for (const auto& r : server.requests())
            if (r.method == "POST") writes.push_back(r.method + " " + r.target);
        EXPECT_EQ(writes, row.writes);
        EXPECT_EQ(completed, row.completed);
        if (row.error.empty()) {
            EXPECT_EQ(error, "");
        } else {
            // rfind at position 0 is a starts-with check; after the expected prefix the message
            // goes on with the request URL.
            EXPECT_EQ(error.rfind(row.error, 0), 0u) << error;
        }
    }
}

// With minutes and a comment but no work text, the work item takes the comment's text and the
// duration goes out as the presentation 30m.
TEST(DailySync, WorkItemTextFallsBackToTheComment) {
    FakeYouTrack server(Fixture::basic());
    Client client = client_for(server);
    api::daily_sync(client, "DEMO-1", {30, "done for today", "", ""});
    // requests_for selects recorded requests by path, leaving out the query string.
    auto work = server.requests_for("/api/issues/DEMO-1/timeTracking/workItems");
    ASSERT_EQ(work.size(), 1u);
    EXPECT_EQ(work[0].body, R"({"duration":{"presentation":"30m"},"text":"done for today"})");
    auto comment = server.requests_for("/api/issues/DEMO-1/comments");
    ASSERT_EQ(comment.size(), 1u);
    EXPECT_EQ(comment[0].body, R"({"text":"done for today"})");
}

}  // namespace
