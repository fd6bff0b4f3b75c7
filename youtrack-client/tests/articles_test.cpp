// Article records and operations against the fake server: exact queries, bodies and paths.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_youtrack/server.hpp"
#include "support.hpp"
#include "youtrack_client/articles.hpp"

using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fault;
using fake_youtrack::Fixture;
using client_test::client_for;
using youtrack_client::client::Client;
namespace api = youtrack_client::api;
namespace json = youtrack_client::json;
namespace models = youtrack_client::models;

namespace {

Fixture knowledge_base() {
    // DEMO-A-2 names DEMO-A-1 as its parent, so DEMO-A-1 reads back with hasChildren true.
    // DEMO-A-1 also carries two tags and an update time, and DEMO-A-2 has empty content and
    // limited visibility.
    Fixture f;
    f.project("DEMO", "Demo").project("OPS", "Operations");
    f.add("articles", {{"idReadable", "DEMO-A-1"}, {"project", "DEMO"}, {"summary", "Getting started"},
                       {"content", "Install it.\n"}, {"tags", json::Value::array({"guide", "intro"})}, {"updated", 1700000000000}});
    f.add("articles", {{"idReadable", "DEMO-A-2"}, {"project", "DEMO"}, {"summary", "Deploy"}, {"content", ""},
                       {"parent", "DEMO-A-1"}, {"visibility", {{"$type", "LimitedVisibility"}, {"permittedGroups", json::Value::array()}}}});
    f.article("OPS-A-1", "OPS", "On call", "Escalate.\n");
    return f;
}

std::string read_back(const std::string& input) {
    // Decodes the input as an Article and re-encodes it compactly, or returns "ERR: " followed by
    // the message, so each case compares a single string.
    try {
        return json::compact(json::to_value(json::decode<models::Article>(input)));
    } catch (const json::JsonError& e) {
        return std::string("ERR: ") + e.what();
    }
}

TEST(ArticleRecords, ReadAndWrite) {
    // From an empty object every field takes its default: strings are empty, numbers are 0, nested
    // records are null and tags is an empty list.
    EXPECT_EQ(read_back("{}"),
              R"({"id":"","idReadable":"","summary":"","content":"","updated":0,"created":0,"hasChildren":false,)"
              R"("parentArticle":null,"project":null,"tags":[],"visibility":null,"reporter":null})");
    // A null string, list or nested record reads like an absent one, and unknown keys such as
    // $type and extra are dropped.
    EXPECT_EQ(read_back(R"({"id":null,"idReadable":null,"summary":null,"content":null,"tags":null,"parentArticle":null,)"
                        R"("project":null,"visibility":null,"reporter":null,"$type":"Article","extra":[1]})"),
              read_back("{}"));
    // Nested records keep only their own known fields and fill in the rest, while visibility is
    // kept as raw JSON, unknown keys included.
    EXPECT_EQ(read_back(R"({"tags":[{"name":"a","id":"6-1","$type":"Tag"}],"parentArticle":{"id":"1-1"},)"
                        R"("project":{"shortName":"D","name":null},"visibility":{"$type":"UnlimitedVisibility","x":[1]},)"
                        R"("reporter":{"login":"me"},"updated":5,"created":-1,"hasChildren":true})"),
              R"({"id":"","idReadable":"","summary":"","content":"","updated":5,"created":-1,"hasChildren":true,)"
              R"("parentArticle":{"id":"1-1","idReadable":"","summary":""},"project":{"id":"","shortName":"D","name":""},)"
              R"("tags":[{"id":"6-1","name":"a"}],"visibility":{"$type":"UnlimitedVisibility","x":[1]},)"
              R"("reporter":{"login":"me","fullName":""}})");
    // Null is refused for numbers, booleans and tag entries, and so are duplicate keys and a
    // non-object value.
    EXPECT_THAT(read_back(R"({"updated":null})"), ::testing::StartsWith("ERR: invalid type: null, expected i64"));
    EXPECT_THAT(read_back(R"({"created":null})"), ::testing::StartsWith("ERR: invalid type: null"));
    EXPECT_THAT(read_back(R"({"hasChildren":null})"), ::testing::StartsWith("ERR: invalid type: null"));
    EXPECT_THAT(read_back(R"({"tags":[null]})"), ::testing::StartsWith("ERR: invalid type: null, expected struct ArticleTag"));
    EXPECT_THAT(read_back(R"({"id":"a","id":"b"})"), ::testing::StartsWith("ERR: duplicate field `id`"));
    EXPECT_THAT(read_back("3"), ::testing::StartsWith("ERR: invalid type: integer `3`, expected struct Article"));
}

TEST(ArticleList, QueryTable) {
    FakeYouTrack server(knowledge_base());
    Client client = client_for(server);
    using O = std::optional<std::string_view>;
    struct Case {
        O project;
        O text;
        std::optional<std::uint32_t> top;
        std::string tail;  // what follows the fields parameter (without the paging of a whole read)
    };
    // Absent or empty text is dropped, but text that is only blank is sent as it is when there is
    // no project. With a project, blank text is dropped. Otherwise the query is "project: {P} "
    // followed by the text, percent-encoded, so " x " becomes "%7BDEMO%7D%20%20x%20".
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, std::nullopt, ""},
        {std::nullopt, "", std::nullopt, ""},
        {std::nullopt, "  ", std::nullopt, "&query=%20%20"},
        {std::nullopt, "deploy", std::nullopt, "&query=deploy"},
        {"DEMO", std::nullopt, std::nullopt, "&query=project%3A%20%7BDEMO%7D"},
        {"DEMO", "", std::nullopt, "&query=project%3A%20%7BDEMO%7D"},
        {"DEMO", " \t ", std::nullopt, "&query=project%3A%20%7BDEMO%7D"},
        {"DEMO", " x ", std::nullopt, "&query=project%3A%20%7BDEMO%7D%20%20x%20"},
        {"My Project", "a&b", std::nullopt, "&query=project%3A%20%7BMy%20Project%7D%20a%26b"},
        {std::nullopt, std::nullopt, 0u, "&$top=0"},
        {"OPS", "call", 4294967295u, "&query=project%3A%20%7BOPS%7D%20call&$top=4294967295"},
    };
    for (const auto& c : cases) {
        server.clear_requests();
        api::list_articles(client, c.project, c.text, c.top);
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        // A given top makes a single request with $top and no $skip; without one, paging starts at
        // $skip=0.
        EXPECT_EQ(requests[0].target, "/api/articles?fields=id,idReadable,summary,updated,parentArticle(id,idReadable,"
                                      "summary),project(id,shortName,name)" + c.tail +
                                          (c.top ? "" : "&$top=100&$skip=0"));
    }
    auto listed = api::list_articles(client, "DEMO", std::nullopt, std::nullopt);
    ASSERT_EQ(listed.size(), 2u);
    // DEMO has two articles, and the child's parent and project come embedded in the list record.
    EXPECT_EQ(listed[1].id_readable, "DEMO-A-2");
    ASSERT_TRUE(listed[1].parent_article);
    EXPECT_EQ(listed[1].parent_article->id_readable, "DEMO-A-1");
    EXPECT_EQ(listed[1].project->short_name, "DEMO");
    EXPECT_TRUE(listed[0].tags.empty());  // not asked for in a list
    EXPECT_EQ(listed[0].updated, 1700000000000);
}

TEST(ArticleList, WithoutTopReadsEveryPage) {
    Fixture f;
    f.project("DEMO", "Demo");
    // 230 articles need pages at skips 0, 100 and 200.
    for (int i = 1; i <= 230; ++i) f.article("DEMO-A-" + std::to_string(i), "DEMO", "Article " + std::to_string(i), "");
    FakeYouTrack server(f);
    Client client = client_for(server);
    const auto all = api::list_articles(client, "DEMO", std::nullopt, std::nullopt);
    ASSERT_EQ(all.size(), 230u);
    EXPECT_EQ(all.front().id_readable, "DEMO-A-1");
    EXPECT_EQ(all.back().id_readable, "DEMO-A-230");
    const std::string base = "/api/articles?fields=id,idReadable,summary,updated,parentArticle(id,idReadable,"
                             "summary),project(id,shortName,name)&query=project%3A%20%7BDEMO%7D&$top=100&$skip=";
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (std::size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i].target, base + std::to_string(i * 100));

    // A caller's limit is one request, whatever it asks for.
    server.clear_requests();
    // A limit of 150 is larger than a page, yet it is still one request.
    EXPECT_EQ(api::list_articles(client, "DEMO", std::nullopt, 150u).size(), 150u);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(ArticleOperations, GetUpdateDelete) {
    FakeYouTrack server(knowledge_base());
    Client client = client_for(server);
    const std::string fields =
        "?fields=id,idReadable,summary,content,updated,created,hasChildren,parentArticle(id,idReadable,summary),"
        "project(id,shortName,name),tags(id,name),visibility,reporter(login,fullName)";

    auto a = api::get_article(client, "DEMO-A-1");
    // Reading one article asks for the full fields list, tags and reporter included.
    EXPECT_EQ(server.requests().back().target, "/api/articles/DEMO-A-1" + fields);
    EXPECT_EQ(a.summary, "Getting started");
    EXPECT_EQ(a.content, "Install it.\n");
    ASSERT_EQ(a.tags.size(), 2u);
    EXPECT_EQ(a.tags[1].name, "intro");
    EXPECT_TRUE(a.has_children);
    EXPECT_EQ(a.reporter->login, "me");
    // The fake also finds an article by its internal id.
    auto child = api::get_article(client, a.id);
    EXPECT_EQ(child.id, a.id);
    EXPECT_EQ(api::get_article(client, "DEMO-A-2").visibility->at("$type"), "LimitedVisibility");

    server.clear_requests();
    EXPECT_THROW(
        {
            try {
                // With neither field given, the update is refused as Invalid before any request.
                api::update_article(client, "DEMO-A-1", std::nullopt, std::nullopt);
            } catch (const api::ApiError& e) {
                EXPECT_EQ(e.kind(), api::ApiError::Kind::Invalid);
                EXPECT_STREQ(e.what(), "nothing to update: pass at least one of summary, content");
                throw;
            }
        },
        api::ApiError);
    EXPECT_TRUE(server.requests().empty());

    // Empty content is sent, which is distinct from absent, and the update time moves forward.
    auto updated = api::update_article(client, "DEMO-A-1", std::nullopt, "").article;
    auto sent = server.requests().back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/api/articles/DEMO-A-1" + fields);
    EXPECT_EQ(sent.body, R"({"content":""})");
    EXPECT_EQ(updated.content, "");
    EXPECT_GT(updated.updated, a.updated);
    auto again = api::update_article(client, "DEMO-A-1", "Start: here", "x y").article;
    EXPECT_EQ(server.requests().back().body, R"({"summary":"Start: here","content":"x y"})");
    EXPECT_GT(again.updated, updated.updated);
    // The child's embedded parent summary reflects the parent's new summary.
    EXPECT_EQ(api::get_article(client, "DEMO-A-2").parent_article->summary, "Start: here");

    // The id is escaped as a single path segment: the space becomes %20 and the slash becomes %2F.
    EXPECT_THROW(api::delete_article(client, "a b/c"), api::ApiError);  // unknown: 404
    EXPECT_EQ(server.requests().back().target, "/api/articles/a%20b%2Fc");
}

// A missing `updated` reads as 0 in the record; the answer says whether the service sent it.
TEST(ArticleOperations, AnAnswerTellsWhetherItCarriedItsUpdateTime) {
    FakeYouTrack server(knowledge_base());
    Client client = client_for(server);
    auto real = api::get_article_answer(client, "DEMO-A-1");
    EXPECT_TRUE(real.carries_updated);
    EXPECT_EQ(real.article.updated, 1700000000000);
    EXPECT_EQ(server.requests().back().target, "/api/articles/DEMO-A-1?fields=" + std::string(api::ARTICLE_FIELDS));

    // Only an "updated" key in the top-level object counts, even when its value is 0 or negative.
    // The word inside content, a tag name or a nested record does not count, and neither does the
    // array form.
    const struct {
        std::string body;
        bool carries_updated;
    } cases[] = {
        {"{}", false},
        {R"({"id":"1-1","summary":"S","content":"{\"updated\":1}"})", false},
        {R"({"tags":[{"name":"updated"}],"project":{"updated":1}})", false},
        {R"({"updated":0})", true},
        {R"({"id":"1-1","updated":-5,"$type":"Article"})", true},
        {R"(["1-1","A-1","S","C",5])", false},  // the array form of a record
    };
    for (const auto& c : cases) {
        // The fault replaces the fake's answer for this GET, so each body is decoded as sent.
        server.fault("GET", "/api/articles/A-1", Fault::status_code(200, c.body));
        const auto answer = api::get_article_answer(client, "A-1");
        EXPECT_EQ(answer.carries_updated, c.carries_updated) << c.body;
        // The decoded article must equal a direct decode of the same body.
        EXPECT_EQ(json::to_value(answer.article), json::to_value(json::decode<models::Article>(c.body))) << c.body;
    }
    server.fault("GET", "/api/articles/A-1", Fault::status_code(200, R"({"updated":null})"));
    // A null update time fails the decode, which surfaces as ApiError.
    EXPECT_THROW(api::get_article_answer(client, "A-1"), api::ApiError);
}

TEST(ArticleOperations, PathsAndFailures) {
    FakeYouTrack server(knowledge_base());
    Client client = client_for(server);
    // Empty, "." and ".." are refused before any request, since they would change the path.
    for (std::string_view id : {"", ".", ".."}) {
        EXPECT_THROW(api::get_article(client, id), api::ApiError);
        EXPECT_THROW(api::delete_article(client, id), api::ApiError);
        EXPECT_THROW(api::update_article(client, id, "s", std::nullopt), api::ApiError);
    }
    EXPECT_TRUE(server.requests().empty());

    try {
        api::get_article(client, "NOPE-1");
        FAIL() << "no error";
    } catch (const api::ApiError& e) {
        ASSERT_EQ(e.kind(), api::ApiError::Kind::Client);
        // An unknown id surfaces as a Client error that keeps the 404 status.
        EXPECT_EQ(e.client_error()->status_code(), 404);
    }
    server.fault("DELETE", "/api/articles/DEMO-A-2", Fault::status_code(503));
    EXPECT_THROW(api::delete_article(client, "DEMO-A-2"), api::ApiError);
    // A 503 on a delete is not retried.
    EXPECT_EQ(server.requests_for("/api/articles/DEMO-A-2").size(), 1u);  // writes are sent once
    server.clear_requests();
    // "../x" is allowed because its slash is escaped, so it reaches the fake as one segment and
    // fails there.
    EXPECT_THROW(api::delete_article(client, "../x"), api::ApiError);
    EXPECT_EQ(server.requests().back().target, "/api/articles/..%2Fx");
    server.clear_requests();
    api::delete_article(client, "DEMO-A-1");
    EXPECT_EQ(server.requests().back().method, "DELETE");
    EXPECT_EQ(server.requests().back().target, "/api/articles/DEMO-A-1");
    EXPECT_EQ(server.requests().back().body, "");
    // Deleting the parent removed DEMO-A-2 as well, so only OPS-A-1 is left.
    EXPECT_EQ(api::list_articles(client, std::nullopt, std::nullopt, std::nullopt).size(), 1u);  // the child went too

    server.fault("GET", "/api/articles", Fault::status_code(200, R"([{"updated":"soon"}])"));
    try {
        api::list_articles(client, std::nullopt, std::nullopt, std::nullopt);
        FAIL() << "no error";
    } catch (const api::ApiError& e) {
        ASSERT_EQ(e.kind(), api::ApiError::Kind::Client);
        // A wrongly typed field in a list item surfaces as a Client error of kind Decode.
        EXPECT_EQ(e.client_error()->kind(), youtrack_client::client::ClientError::Kind::Decode);
    }
}

}  // namespace

namespace {

TEST(ArticleCreate, ChecksLookUpAndBody) {
    FakeYouTrack server(knowledge_base());
    Client client = client_for(server);
    // Returns the message of an Invalid ApiError, or "no error" when the step succeeds.
    auto invalid_message = [&](auto&& step) {
        try {
            step();
        } catch (const api::ApiError& e) {
            EXPECT_EQ(e.kind(), api::ApiError::Kind::Invalid);
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(invalid_message([&] { api::create_article(client, " \t", " ", "x", std::nullopt); }),
              "project short name is required");
    EXPECT_EQ(invalid_message([&] { api::create_article(client, "DEMO", "\u3000", "x", std::nullopt); }),
              "article summary is required");
    EXPECT_TRUE(server.requests().empty());
    // Project lookup is case-sensitive; the failure comes after the project read but before any
    // article request.
    EXPECT_EQ(invalid_message([&] { api::create_article(client, "demo", "T", "x", std::nullopt); }),
              "project 'demo' not found");
    EXPECT_TRUE(server.requests_for("/api/articles").empty());

    const std::string path =
        "/api/articles?fields=id,idReadable,summary,content,updated,created,hasChildren,parentArticle(id,idReadable,"
        "summary),project(id,shortName,name),tags(id,name),visibility,reporter(login,fullName)";
    // The expected body names the project by its internal id, which is read here from the fake's
    // store.
    const std::string project_id = server.with_store([](fake_youtrack::Store& s) {
        return s.projects[*s.find_project("OPS")].data["id"].get<std::string>();
    });
    // The summary and content are sent untrimmed, and an empty parent id leaves parentArticle out
    // of the body.
    auto created = api::create_article(client, "OPS", " Runbook ", "# Steps\n", "").article;
    auto post = server.requests().back();
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.target, path);
    EXPECT_EQ(post.body, R"({"project":{"id":")" + project_id + R"("},"summary":" Runbook ","content":"# Steps\n"})");
    EXPECT_EQ(created.id_readable, "OPS-A-2");
    EXPECT_EQ(created.project->short_name, "OPS");
    EXPECT_FALSE(created.parent_article);

    const std::string parent_id = api::get_article(client, "DEMO-A-1").id;
    auto child = api::create_article(client, "DEMO", "Child", "", parent_id).article;
    EXPECT_THAT(server.requests().back().body, ::testing::EndsWith(R"(,"parentArticle":{"id":")" + parent_id + R"("}})"));
    EXPECT_EQ(child.parent_article->id_readable, "DEMO-A-1");
    // A blank parent id is sent as it is; the fake refuses it, which surfaces as ApiError.
    EXPECT_THROW(api::create_article(client, "DEMO", "Child", "", "  "), api::ApiError);  // blanks are sent as they are
    EXPECT_THAT(server.requests().back().body, ::testing::EndsWith(R"(,"parentArticle":{"id":"  "}})"));
}

}  // namespace
