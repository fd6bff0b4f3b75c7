// Changes through the fake server: issues, custom fields, comments, work items, attachments.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_youtrack/server.hpp"
#include "support.hpp"

namespace fake_youtrack {
namespace {

using testing::auth;
using testing::parse;
using ::testing::HasSubstr;

// Each test gets a fresh server loaded with Fixture::basic and a client on its port, so writes
// never leak between tests. Members initialise in declaration order, so server.port() is ready
// before client is built.
class FakeWriteTest : public ::testing::Test {
protected:
    FakeYouTrack server{Fixture::basic()};
    httplib::Client client{"127.0.0.1", server.port()};

    // Returns the Result without checking it; callers assert on it.
    httplib::Result post(const std::string& target, const std::string& body) {
        return client.Post(target, auth(server), body, "application/json");
    }
};

TEST_F(FakeWriteTest, CreatesUpdatesAndDeletesIssuesCheckingFieldTypes) {
    const std::string fields = "?fields=idReadable,summary,customFields(name,value(login,fullName,presentation,name))";
    // Project id "0-0" is DEMO, which already holds three issues, so the new one becomes DEMO-4.
    // Each custom field carries the $type the server checks it against.
    auto created = post("/api/issues" + fields,
                        R"({"project":{"id":"0-0"},"summary":"New one","description":"d",
                            "customFields":[{"name":"Type","$type":"SingleEnumIssueCustomField","value":{"name":"Task"}},
                                            {"name":"Assignee","$type":"SingleUserIssueCustomField","value":{"login":"alice"}}]})");
    ASSERT_TRUE(created);
    ASSERT_EQ(created->status, 200) << created->body;
    json issue = parse(created);
    EXPECT_EQ(issue["idReadable"], "DEMO-4");
    // customFields come back in the project's field order, with Type at index 1 and Assignee at
    // index 3.
    EXPECT_EQ(issue["customFields"][1]["value"]["name"], "Task");
    EXPECT_EQ(issue["customFields"][3]["value"]["login"], "alice");

    struct Case {
        std::string body;
        int status;
        std::string description;  // part of error_description
    };
    // The cases run in order on DEMO-4. A wrong $type, an unknown value and an unknown field name
    // are each refused with 400 and the quoted text, leaving the issue unchanged. Then State
    // Fixed, an estimation of "125m" and a rename with an empty description all succeed.
    for (const auto& c : std::vector<Case>{
             {R"({"customFields":[{"name":"State","$type":"SingleEnumIssueCustomField","value":{"name":"Fixed"}}]})", 400,
              "StateIssueCustomField expected"},
             {R"({"customFields":[{"name":"State","$type":"StateIssueCustomField","value":{"name":"Nope"}}]})", 400,
              "Unknown value 'Nope'"},
             {R"({"customFields":[{"name":"Colour","$type":"SingleEnumIssueCustomField","value":{"name":"Red"}}]})", 400,
              "Unknown custom field"},
             {R"({"customFields":[{"name":"State","$type":"StateIssueCustomField","value":{"name":"Fixed"}}]})", 200, ""},
             {R"({"customFields":[{"name":"Estimation","$type":"PeriodIssueCustomField","value":{"presentation":"125m","$type":"PeriodValue"}}]})",
              200, ""},
             {R"({"summary":"Renamed","description":""})", 200, ""}}) {
        auto res = post("/api/issues/DEMO-4" + fields, c.body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status) << c.body << res->body;
        if (c.status != 200) {
            EXPECT_THAT(parse(res)["error_description"].get<std::string>(), HasSubstr(c.description));
        }
    }
    json now = parse(client.Get("/api/issues/DEMO-4?fields=summary,description,resolved,customFields(name,value(name,presentation))",
                                auth(server)));
    EXPECT_EQ(now["summary"], "Renamed");
    EXPECT_EQ(now["description"], "");
    // Moving to Fixed set a resolved time.
    EXPECT_FALSE(now["resolved"].is_null());
    EXPECT_EQ(now["customFields"][2]["value"]["name"], "Fixed");
    // 125 minutes reads back as 2h 5m, and the empty description is kept as an empty string.
    EXPECT_EQ(now["customFields"][4]["value"]["presentation"], "2h 5m");

    // Creating an issue without a summary is refused.
    auto missing = post("/api/issues", R"({"project":{"id":"0-0"}})");
    EXPECT_EQ(missing->status, 400);
    auto ring = post("/api/issues", R"({"project":{"id":"039de813-e6e5-4b14-9d55-1361df908adf"},"summary":"x"})");
    EXPECT_EQ(parse(ring)["error_description"], "Invalid structure of entity id: 039de813-e6e5-4b14-9d55-1361df908adf");

    auto deleted = client.Delete("/api/issues/DEMO-4", auth(server));
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->status, 200);
    EXPECT_EQ(client.Get("/api/issues/DEMO-4", auth(server))->status, 404);
    // After the delete, DEMO holds its three original issues again.
    EXPECT_EQ(parse(client.Get("/api/issues?fields=idReadable&query=project:%20DEMO", auth(server))).size(), 3u);
}

TEST_F(FakeWriteTest, CommentsWorkItemsAndAttachments) {
    auto comment = post("/api/issues/DEMO-2/comments?fields=id,text", R"({"text":"On it"})");
    ASSERT_TRUE(comment);
    EXPECT_EQ(parse(comment)["text"], "On it");

    auto item = post("/api/issues/DEMO-2/timeTracking/workItems?fields=date,duration(minutes),author(login),text",
                     R"({"date":1765015200123,"duration":{"minutes":90},"text":"Pairing"})");
    ASSERT_TRUE(item);
    ASSERT_EQ(item->status, 200) << item->body;
    EXPECT_EQ(parse(item), json::parse(R"({"date":1764979200000,"duration":{"minutes":90,"$type":"DurationValue"},
                                          "author":{"login":"me","$type":"User"},"text":"Pairing","$type":"IssueWorkItem"})"));
    // A work item of zero minutes is refused.
    EXPECT_EQ(post("/api/issues/DEMO-2/timeTracking/workItems", R"({"duration":{"minutes":0},"text":"x"})")->status, 400);
    auto items = parse(client.Get("/api/issues/DEMO-2/timeTracking/workItems?fields=id,text", auth(server)));
    ASSERT_EQ(items.size(), 1u);
    // The item is deleted by the id the list returned, which leaves the list empty.
    auto gone = client.Delete("/api/issues/DEMO-2/timeTracking/workItems/" + items[0]["id"].get<std::string>(), auth(server));
    EXPECT_EQ(gone->status, 200);
    EXPECT_TRUE(parse(client.Get("/api/issues/DEMO-2/timeTracking/workItems", auth(server))).empty());

    // One part named "file" with a filename, an empty content type and 13 bytes of content.
    httplib::MultipartFormDataItems files = {{"file", "notes\nline 2\n", "notes.txt", ""}};
    auto uploaded = client.Post("/api/issues/DEMO-2/attachments?fields=id,name,url,size,mimeType", auth(server), files);
    ASSERT_TRUE(uploaded);
    ASSERT_EQ(uploaded->status, 200) << uploaded->body;
    json list = parse(uploaded);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["name"], "notes.txt");
    EXPECT_EQ(list[0]["size"], 13);
    // requests_for keeps each request received. The last one for this path holds the parsed
    // multipart parts, with the content type left empty as sent.
    auto upload_request = server.requests_for("/api/issues/DEMO-2/attachments").back();
    ASSERT_EQ(upload_request.parts.size(), 1u);
    EXPECT_EQ(upload_request.parts[0].name, "file");
    EXPECT_EQ(upload_request.parts[0].content_type, "");

    // The file URL is relative to the service and needs no token.
    auto file = client.Get(list[0]["url"].get<std::string>());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->body, "notes\nline 2\n");
}

// A server that does not keep uploads still counts them: the attachment has the size sent.
TEST(FakeUploads, CountedNotKeptWhenAskedSo) {
    FakeYouTrack server(Fixture::basic(), ServerOptions{.keep_uploads = false});
    httplib::Client client("127.0.0.1", server.port());
    const std::string content(300'000, 'x');
    httplib::MultipartFormDataItems files = {{"file", content, "big.log", ""}};
    auto uploaded = client.Post("/api/issues/DEMO-2/attachments?fields=name,size", auth(server), files);
    ASSERT_TRUE(uploaded);
    ASSERT_EQ(uploaded->status, 200) << uploaded->body;
    // The response reports the full 300 000 bytes even though the content is not kept.
    EXPECT_EQ(parse(uploaded), json::parse(R"([{"name":"big.log","size":300000,"$type":"IssueAttachment"}])"));
    const auto request = server.requests_for("/api/issues/DEMO-2/attachments").back();
    ASSERT_EQ(request.parts.size(), 1u);
    // The recorded part keeps its byte count but not its bytes.
    EXPECT_EQ(request.parts[0].size, content.size());
    EXPECT_EQ(request.parts[0].content, "");
}

}  // namespace
}  // namespace fake_youtrack

namespace fake_youtrack {
namespace {

TEST_F(FakeWriteTest, ChangesShowInTheHistory) {
    // One command sets State to Fixed and one POST renames the issue. These add a
    // CustomFieldCategory and then a SummaryCategory activity after DEMO-1's existing ones.
    ASSERT_EQ(post("/api/commands", R"({"query":"State Fixed","issues":[{"idReadable":"DEMO-1"}]})")->status, 200);
    ASSERT_EQ(post("/api/issues/DEMO-1", R"({"summary":"Renamed"})")->status, 200);
    const std::string base = "/api/issues/DEMO-1/activities?fields=timestamp,category(id),field(name),added(name),removed(name)";
    // The categories list is comma-separated and sent as %2C. The expected order shows that DEMO-1
    // already has a creation activity and a comment activity, and that activities come oldest
    // first.
    auto all = parse(client.Get(base + "&categories=IssueCreatedCategory%2CCommentsCategory%2CCustomFieldCategory%2CSummaryCategory",
                                auth(server)));
    std::vector<std::string> kinds;
    for (const auto& a : all) kinds.push_back(a["category"]["id"]);
    EXPECT_THAT(kinds, ::testing::ElementsAre("IssueCreatedCategory", "CommentsCategory", "CustomFieldCategory", "SummaryCategory"));
    EXPECT_EQ(all[2]["field"]["name"], "State");
    EXPECT_EQ(all[2]["added"][0]["name"], "Fixed");
    // The State change records the previous value, Open, as removed.
    EXPECT_EQ(all[2]["removed"][0]["name"], "Open");
    // A summary change carries the new text as a plain string, not as a list.
    EXPECT_EQ(all[3]["added"], "Renamed");

    // start and end bound the timestamps in milliseconds.
    auto windowed = parse(client.Get(base + "&categories=CommentsCategory&start=0&end=1765000000000", auth(server)));
    EXPECT_TRUE(windowed.empty());  // the comment came an hour later
    // A request without categories gets 400.
    auto missing = client.Get(base, auth(server));
    EXPECT_EQ(missing->status, 400);
}

}  // namespace
}  // namespace fake_youtrack

namespace fake_youtrack {
namespace {

TEST(FakeVcsProcessors, AddUpdateListAndDelete) {
    FakeYouTrack server(Fixture::sample());
    httplib::Client client("127.0.0.1", server.port());
    // The target is sent unencoded so the "$type" in the fields list reaches the server as
    // written.
    client.set_url_encode(false);
    auto h = testing::auth(server);
    auto servers = testing::parse(client.Get("/api/admin/vcsServers?fields=id,url", h));
    ASSERT_EQ(servers[0]["url"], "https://gitea.example.com");
    auto project = testing::parse(client.Get("/api/admin/projects?fields=id,shortName", h))[0];
    // Processors live under the first project's vcsIntegrationSettings plugin.
    const std::string path = "/api/admin/projects/" + project["id"].get<std::string>() + "/plugins/vcsIntegrationSettings/processors";
    const std::string fields = "?fields=id,$type,enabled,path,branchSpecification,committers,server(id,url)";
    auto created = client.Post(path + fields, h,
                               json{{"$type", "GiteaChangesProcessor"}, {"server", {{"id", servers[0]["id"]}}},
                                    {"path", "acme/tools"}, {"enabled", false}}.dump(),
                               "application/json");
    ASSERT_EQ(created->status, 200) << created->body;
    json processor = testing::parse(created);
    // The request named the server only by id, and the response expands it to the server's url.
    EXPECT_EQ(processor["server"]["url"], "https://gitea.example.com");
    // committers was not sent and comes back as an empty UserGroup.
    EXPECT_EQ(processor["committers"], json::parse(R"({"$type":"UserGroup"})"));
    // An update posting only enabled changes just that flag.
    auto updated = client.Post(path + "/" + processor["id"].get<std::string>() + fields, h, R"({"enabled":true})", "application/json");
    EXPECT_EQ(testing::parse(updated)["enabled"], true);

    auto listed = testing::parse(client.Get("/api/admin/projects/" + project["id"].get<std::string>() +
                                                "?fields=plugins(vcsIntegrationSettings(processors(id,path)))", h));
    // The count of 2 includes the processor created here and one the sample already had.
    EXPECT_EQ(listed["plugins"]["vcsIntegrationSettings"]["processors"].size(), 2u);
    EXPECT_EQ(client.Delete(path + "/" + processor["id"].get<std::string>(), h)->status, 200);
    // A second delete of the same id gets 404.
    EXPECT_EQ(client.Delete(path + "/" + processor["id"].get<std::string>(), h)->status, 404);
}

}  // namespace
}  // namespace fake_youtrack

namespace fake_youtrack {
namespace {

TEST_F(FakeWriteTest, CommandLanguageFieldsTagsAndLinks) {
    // apply returns the status, or 0 when no response came, so a lost connection fails the
    // comparison.
    auto apply = [&](const std::string& query, const std::string& issue = "DEMO-1") {
        auto res = post("/api/commands", json{{"query", query}, {"issues", {{{"idReadable", issue}}}}}.dump());
        EXPECT_TRUE(res) << query;
        return res ? res->status : 0;
    };
    // field reads the value's name, or its login for users. It returns "" when the field is unset
    // and "?" when the issue has no such field.
    auto field = [&](const std::string& name) {
        auto issue = testing::parse(client.Get("/api/issues/DEMO-1?fields=customFields(name,value(name,login))", auth(server)));
        for (const auto& cf : issue["customFields"]) {
            if (cf["name"] == name) return cf["value"].is_object() ? cf["value"].value("name", cf["value"].value("login", "")) : std::string();
        }
        return std::string("?");
    };
    // One command sets three fields, and the multi-word value In Progress ends where the next
    // field keyword starts.
    EXPECT_EQ(apply("state In Progress priority Critical for alice"), 200);
    EXPECT_EQ(field("State"), "In Progress");
    EXPECT_EQ(field("Priority"), "Critical");
    EXPECT_EQ(field("Assignee"), "alice");
    // A bare value is matched to the field that has it, here State.
    EXPECT_EQ(apply("Fixed"), 200);
    EXPECT_EQ(field("State"), "Fixed");
    // Braces group a multi-word value, and "for me" assigns the issue to login me.
    EXPECT_EQ(apply("type {Usability Problem} for me"), 200);
    EXPECT_EQ(field("Type"), "Usability Problem");
    EXPECT_EQ(field("Assignee"), "me");

    // The tag name is the rest of the command, spaces included.
    EXPECT_EQ(apply("tag needs review"), 200);
    EXPECT_EQ(testing::parse(client.Get("/api/issues/DEMO-1/tags?fields=name", auth(server)))[0]["name"], "needs review");
    EXPECT_EQ(apply("remove tag needs review"), 200);
    EXPECT_TRUE(testing::parse(client.Get("/api/issues/DEMO-1/tags", auth(server))).empty());

    // The phrase is chosen by direction: INWARD groups read targetToSource and all others read
    // sourceToTarget.
    auto linked = [&](const std::string& issue, const std::string& phrase) {
        std::vector<std::string> ids;
        auto groups = testing::parse(client.Get("/api/issues/" + issue + "/links?fields=direction,linkType(sourceToTarget,targetToSource),"
                                                "issues(idReadable)", auth(server)));
        for (const auto& g : groups) {
            std::string p = g["direction"] == "INWARD" ? g["linkType"]["targetToSource"] : g["linkType"]["sourceToTarget"];
            if (p != phrase) continue;
            for (const auto& i : g["issues"]) ids.push_back(i["idReadable"]);
        }
        return ids;
    };
    // Linking from DEMO-1 reads "depends on" there and "is required for" from DEMO-3. "remove"
    // with the same phrase undoes the link.
    EXPECT_EQ(apply("depends on DEMO-3"), 200);
    EXPECT_THAT(linked("DEMO-1", "depends on"), ::testing::ElementsAre("DEMO-3"));
    EXPECT_THAT(linked("DEMO-3", "is required for"), ::testing::ElementsAre("DEMO-1"));
    EXPECT_EQ(apply("remove depends on DEMO-3"), 200);
    EXPECT_TRUE(linked("DEMO-1", "depends on").empty());

    // Wrong or not understood: 400 and nothing changes, so a client that sends a command the
    // fake cannot apply does not pass a test.
    const auto recorded = server.commands().size();
    // These cover an unknown value, an unknown user, an unknown issue, an unknown sprint, keywords
    // the fake does not apply, and a blank query. Each gets 400 with a text description.
    for (const char* bad : {"state Nope", "for ghost", "relates to NOPE-9", "Board {Demo Board} {Sprint 9}", "star",
                            "priority Minor vote", "  "}) {
        auto res = post("/api/commands", json{{"query", bad}, {"issues", {{{"idReadable", "DEMO-1"}}}}}.dump());
        ASSERT_TRUE(res) << bad;
        EXPECT_EQ(res->status, 400) << bad;
        auto body = testing::parse(res);
        EXPECT_EQ(body["error"], "bad_request") << bad;
        EXPECT_TRUE(body["error_description"].is_string()) << bad;
    }
    // A command with one valid part and one invalid part is refused whole, so Priority stays
    // Critical.
    EXPECT_EQ(apply("priority Minor state Nope"), 400);
    EXPECT_EQ(field("Priority"), "Critical");
    // Refused commands are not recorded.
    EXPECT_EQ(server.commands().size(), recorded);
    // A comment alone is a command.
    auto commented = post("/api/commands", R"({"query":"","comment":"noted","issues":[{"idReadable":"DEMO-1"}]})");
    ASSERT_TRUE(commented);
    EXPECT_EQ(commented->status, 200);
    // The recorded command carries the comment text.
    EXPECT_EQ(server.commands().back().comment, "noted");
}

}  // namespace
}  // namespace fake_youtrack

namespace fake_youtrack {
namespace {

TEST(FakeArticles, SearchCreateUpdateDelete) {
    FakeYouTrack server(Fixture::sample());
    httplib::Client client("127.0.0.1", server.port());
    auto h = testing::auth(server);
    auto titles = [&](const std::string& query) {
        std::vector<std::string> out;
        for (const auto& a : testing::parse(client.Get("/api/articles?fields=idReadable,summary" + query, h))) out.push_back(a["summary"]);
        return out;
    };
    // The sample holds three articles.
    EXPECT_EQ(titles("").size(), 3u);
    // The braces filter by project, and an added word also filters by text.
    EXPECT_THAT(titles("&query=project%3A%20%7BOPS%7D"), ::testing::ElementsAre("On-call handbook"));
    EXPECT_THAT(titles("&query=project%3A%20%7BDEMO%7D%20checklist"), ::testing::ElementsAre("Release checklist"));
    // $top limits the number of results.
    EXPECT_EQ(titles("&$top=1").size(), 1u);

    const std::string fields =
        "?fields=id,idReadable,summary,content,updated,created,hasChildren,parentArticle(id,idReadable,summary),"
        "project(id,shortName,name),tags(id,name),visibility,reporter(login,fullName)";
    auto project_id = testing::parse(client.Get("/api/admin/projects?fields=id,shortName", h))[0]["id"].get<std::string>();
    // The article is created under DEMO-A-1 in the first project, which already has two articles,
    // so the new one gets DEMO-A-3.
    auto created = client.Post("/api/articles" + fields, h,
                               json{{"project", {{"id", project_id}}}, {"summary", "Runbook"}, {"content", "# Steps"},
                                    {"parentArticle", {{"id", "DEMO-A-1"}}}}.dump(),
                               "application/json");
    ASSERT_EQ(created->status, 200) << created->body;
    json article = testing::parse(created);
    EXPECT_EQ(article["idReadable"], "DEMO-A-3");
    EXPECT_EQ(article["parentArticle"]["idReadable"], "DEMO-A-1");
    // The body names no reporter, so the server fills one in.
    EXPECT_EQ(article["reporter"]["login"], "jdoe");
    // An empty content is stored, which clears the text rather than being ignored.
    auto updated = client.Post("/api/articles/DEMO-A-3" + fields, h, R"({"content":""})", "application/json");
    EXPECT_EQ(testing::parse(updated)["content"], "");
    // After the delete, a read of the same id gets 404.
    EXPECT_EQ(client.Delete("/api/articles/DEMO-A-3", h)->status, 200);
    EXPECT_EQ(client.Get("/api/articles/DEMO-A-3", h)->status, 404);
}

}  // namespace
}  // namespace fake_youtrack
