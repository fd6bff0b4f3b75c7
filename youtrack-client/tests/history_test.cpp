// An issue's activities against the fake server: the query as sent, paging up to a limit,
// and the activity records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_youtrack/server.hpp"
#include "support.hpp"
#include "youtrack_client/history.hpp"

using fake_youtrack::Call;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using fake_youtrack::json;
namespace api = youtrack_client::api;
namespace models = youtrack_client::models;
using client_test::client_for;

namespace {

// The path and fields list that every activities request starts with; the tests append categories,
// bounds and paging after it.
const std::string kBase =
    "/api/issues/DEMO-1/activities?fields=id,timestamp,author(login,fullName),category(id),field(name,customField(name)),"
    "added(name,id,localizedName,shortName,text),removed(name,id,localizedName,shortName,text)";

// DEMO-1 with a history of `count` activities: its creation and count - 1 comments.
Fixture history_of(int count) {
    Fixture f;
    f.user("alice", "Alice Archer");
    f.project("DEMO", "Demo");
    auto issue = f.issue("DEMO", "Busy").created(1700000000000);
    // The loop adds count - 1 comments, and the creation makes count activities. Comment c is
    // stamped at the creation time plus c, so history_of(3) gives the creation plus Comment 1 and
    // Comment 2.
    for (int c = 1; c < count; ++c) issue.comment("alice", "Comment " + std::to_string(c), 1700000000000 + c);
    return f;
}

// Joined with an encoded comma, these become "IssueCreatedCategory%2CCommentsCategory" in the
// query.
const std::vector<std::string> kAll = {"IssueCreatedCategory", "CommentsCategory"};

TEST(IssueActivities, QueryCarriesCategoriesAndBoundsInOrder) {
    struct Case {
        std::vector<std::string> categories;
        std::optional<std::int64_t> start, end;
        std::string query;
    };
    // No categories adds nothing to the query. Several categories are joined by an encoded comma.
    // start always comes before end, and each bound is left out when it is unset.
    const std::vector<Case> cases = {
        {{}, {}, {}, ""},
        {{"CommentsCategory", "LinksCategory"}, {}, {}, "&categories=CommentsCategory%2CLinksCategory"},
        {{"CommentsCategory"}, 1700000000000, {}, "&categories=CommentsCategory&start=1700000000000"},
        {{"CommentsCategory"}, 1700000000000, 1700086400000,
         "&categories=CommentsCategory&start=1700000000000&end=1700086400000"},
        {{"CommentsCategory"}, {}, 1700086400000, "&categories=CommentsCategory&end=1700086400000"},
    };
    FakeYouTrack server(history_of(3));
    // The service insists on categories; this route answers whatever it is asked.
    server.route("GET", "/api/issues/{id}/activities", [](Call&) { return fake_youtrack::json_reply(json::array()); });
    auto client = client_for(server);
    for (const auto& c : cases) {
        // Clearing the requests first makes requests()[0] the one request this case sent.
        server.clear_requests();
        EXPECT_TRUE(api::list_issue_activities(client, "DEMO-1", c.categories, c.start, c.end, 10).empty());
        ASSERT_EQ(server.requests().size(), 1u);
        // Even with a limit of 10 the request asks for $top=100, so the page size stays at 100 and
        // the limit only trims the result.
        EXPECT_EQ(server.requests()[0].target, kBase + c.query + "&$top=100&$skip=0");
    }
}

TEST(IssueActivities, PagesOfAHundredUntilShortOrTheLimitIsReached) {
    struct Case {
        int history;
        std::size_t limit;
        std::vector<int> skips;
        std::size_t kept;
    };
    // With {230, 150}, two full pages reach 200, which is at least 150, so paging stops and 150
    // are kept. With {120, 150}, the second page holds 20, and a short page ends the read. With
    // {100, 500}, a full first page leads to a request at skip 100. With {100, 100}, the limit is
    // met on the first page, so no second request is sent. A limit of 0 still sends one request
    // and keeps none.
    const std::vector<Case> cases = {
        {230, 30, {0}, 30},        {230, 150, {0, 100}, 150},     {230, 250, {0, 100, 200}, 230},
        {120, 150, {0, 100}, 120}, {100, 500, {0, 100}, 100},     {100, 100, {0}, 100},
        {330, 250, {0, 100, 200}, 250}, {5, 0, {0}, 0},
    };
    for (const auto& c : cases) {
        FakeYouTrack server(history_of(c.history));
        auto client = client_for(server);
        const auto got = api::list_issue_activities(client, "DEMO-1", kAll, {}, {}, c.limit);
        std::vector<std::string> want;
        for (int skip : c.skips)
            want.push_back(kBase + "&categories=IssueCreatedCategory%2CCommentsCategory&$top=100&$skip=" +
                           std::to_string(skip));
        std::vector<std::string> sent;
        for (const auto& r : server.requests()) sent.push_back(r.target);
        EXPECT_EQ(sent, want) << c.history << " activities, limit " << c.limit;
        ASSERT_EQ(got.size(), c.kept) << c.history << " activities, limit " << c.limit;
        if (!got.empty()) {
            EXPECT_EQ(got.front().category.id, "IssueCreatedCategory");  // oldest first, as the service sends them
            // Record 0 is the creation, so the last record kept is comment kept - 1; for example,
            // with 150 kept it is Comment 149.
            EXPECT_EQ(got.back().added[0]["text"], "Comment " + std::to_string(c.kept - 1));
        }
    }
}

TEST(IssueActivities, ACategoryFilterAndWindowAreAppliedByTheService) {
    FakeYouTrack server(history_of(10));
    auto client = client_for(server);
    // Both bounds are inclusive: comments 3, 4 and 5 fall in the window, and the category filter
    // leaves out the creation.
    const auto comments = api::list_issue_activities(client, "DEMO-1", {"CommentsCategory"}, 1700000000003,
                                                     1700000000005, 100);
    ASSERT_EQ(comments.size(), 3u);
    EXPECT_EQ(comments[0].timestamp, 1700000000003);
    EXPECT_EQ(comments[0].author.full_name, "Alice Archer");
    ASSERT_TRUE(comments[0].field);
    EXPECT_EQ(comments[0].field->name, "comments");
}

TEST(IssueActivities, ABadActivityFailsTheWholeRead) {
    FakeYouTrack server(history_of(3));
    server.route("GET", "/api/issues/{id}/activities", [](Call&) {
        // Record "a" has no category key at all. Record "b" has a null category, and that null is
        // what the read must refuse.
        return fake_youtrack::json_reply(json::array({{{"id", "a"}}, {{"id", "b"}, {"category", nullptr}}}));
    });
    auto client = client_for(server);
    try {
        api::list_issue_activities(client, "DEMO-1", kAll, {}, {}, 100);
        ADD_FAILURE() << "a null category was read";
    } catch (const api::ApiError& e) {
        // The decode failure reaches the caller as an ApiError that wraps a ClientError of kind
        // Decode.
        ASSERT_TRUE(e.client_error());
        EXPECT_EQ(e.client_error()->kind(), youtrack_client::client::ClientError::Kind::Decode);
    }
}

TEST(ActivityRecord, DefaultsAndTheWriterKeepEveryKey) {
    // Missing keys take their defaults, and the writer emits every key, with null for an absent
    // field, added or removed.
    const auto bare = youtrack_client::json::decode<models::Activity>(R"({"id":"a"})");
    EXPECT_EQ(youtrack_client::json::to_value(bare).dump(),
              R"({"id":"a","timestamp":0,"author":{"login":"","fullName":""},"category":{"id":""},"field":null,)"
              R"("added":null,"removed":null})");

    const auto nameless = youtrack_client::json::decode<models::Activity>(
        R"({"id":"b","field":{"name":null},"category":{"id":null},"added":[{"b":1,"a":2}],"removed":null})");
    const auto written = youtrack_client::json::to_value(nameless);
    EXPECT_EQ(written["field"].dump(), R"({"name":"","customField":null})");
    EXPECT_EQ(written["added"].dump(), R"([{"b":1,"a":2}])");  // kept as sent, key order too

    const auto custom = youtrack_client::json::decode<models::Activity>(
        R"({"id":"c","field":{"name":"State","customField":{"name":"State"}},"field2":1})");
    ASSERT_TRUE(custom.field && custom.field->custom_field);
    EXPECT_EQ(custom.field->custom_field->name, "State");

    // Each of these is refused: a missing id, a fractional timestamp, a null author and a null id.
    for (const char* bad : {R"({"timestamp":1})", R"({"id":"d","timestamp":1.5})", R"({"id":"d","author":null})",
                            R"({"id":null})"}) {
        EXPECT_THROW(youtrack_client::json::decode<models::Activity>(bad), youtrack_client::json::JsonError) << bad;
    }
}

}  // namespace
