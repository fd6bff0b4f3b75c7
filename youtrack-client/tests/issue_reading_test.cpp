// Reading one issue's custom fields: the request, and answers with and without the list.
#include <gtest/gtest.h>

#include "fake_youtrack/server.hpp"
#include "support.hpp"
#include "youtrack_client/issue_reading.hpp"

using fake_youtrack::Call;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
namespace api = youtrack_client::api;

namespace {

// A single request fetches every custom field, including $type. Names come back in the fixture's
// order. Each value is kept raw and parsed only when parse() is called: State yields its $type and
// name, and Estimation yields minutes 120.
TEST(IssueCustomFields, ReadsEveryFieldWithItsRawValue) {
    FakeYouTrack server(Fixture::basic());
    auto client = client_test::client_for(server);
    const auto fields = api::list_issue_custom_fields(client, "DEMO-1");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target,
              "/api/issues/DEMO-1?fields=customFields(name,value($type,name,presentation,fullName,login,minutes,text))");
    std::vector<std::string> names;
    for (const auto& f : fields) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Priority", "Type", "State", "Assignee", "Estimation"}));
    EXPECT_EQ(fields[2].value.parse()["name"], "Open");
    EXPECT_EQ(fields[2].value.parse()["$type"], "StateBundleElement");
    EXPECT_EQ(fields[4].value.parse()["minutes"], 120);
}

// An answer without customFields is read as an empty list. An explicit null is a Decode error
// raised by the client layer.
TEST(IssueCustomFields, MissingListIsEmptyAndNullIsADecodeError) {
    FakeYouTrack server(Fixture::basic());
    auto client = client_test::client_for(server);
    server.route("GET", "/api/issues/{id}", [](Call& c) {
        if (c.param("id") == "DEMO-1") return fake_youtrack::json_reply({{"$type", "Issue"}});
        return fake_youtrack::json_reply({{"customFields", nullptr}, {"$type", "Issue"}});
    });
    EXPECT_TRUE(api::list_issue_custom_fields(client, "DEMO-1").empty());
    try {
        api::list_issue_custom_fields(client, "DEMO-2");
        ADD_FAILURE() << "null was read as a list";
    } catch (const api::ApiError& e) {
        EXPECT_EQ(e.client_error()->kind(), youtrack_client::client::ClientError::Kind::Decode);
    }
}

}  // namespace
