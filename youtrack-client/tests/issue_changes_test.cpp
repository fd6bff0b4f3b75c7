// Issue creation, update, deletion, comments and commands against the fake server: the exact
// request bytes, the checks made before anything is sent, and writes sent only once.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_youtrack/server.hpp"
#include "support.hpp"
#include "youtrack_client/issue_changes.hpp"

using fake_youtrack::Fault;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using fake_youtrack::Store;
using youtrack_client::client::Client;
using client_test::client_for;
namespace api = youtrack_client::api;

namespace {

// Reads the project's id straight from the fake's store, without any HTTP request. This lets the
// expected create body carry the same id the client had to resolve. The short name must exist in
// the fixture.
std::string project_id(FakeYouTrack& server, const std::string& short_name) {
    return server.with_store([&](Store& s) { return s.projects.at(*s.find_project(short_name)).data["id"].get<std::string>(); });
}

// Keeps only non-GET requests, as "METHOD target", in the order they were received. Tests use it
// to show that lookups may happen but that nothing was written, or that each write was sent
// exactly once.
std::vector<std::string> writes(const FakeYouTrack& server) {
    std::vector<std::string> out;
    for (const auto& r : server.requests())
        if (r.method != "GET") out.push_back(r.method + " " + r.target);
    return out;
}

// The exact target that create_issue posts to. The fields list asks for what the client decodes
// back into id_readable and summary.
const std::string kCreateTarget =
    "/api/issues?fields=idReadable,summary,customFields(name,value(login,fullName,presentation,name))";

TEST(CreateIssue, BodiesAreExactBytes) {
    // Each case pairs the optional create inputs with the JSON that must follow "project" and
    // "summary" in the body, byte for byte.
    struct Case {
        std::string description;
        std::optional<std::string> type;
        std::optional<std::string> assignee;
        std::string rest;  // the body after "project" and "summary"
    };
    // An empty description is left out, but a single space is sent as given. A type of " Task " is
    // trimmed to "Task". A type of only spaces or an empty assignee drops customFields entirely.
    // The no-break space before "alice" is trimmed too. When both are present, Type comes before
    // Assignee.
    const std::vector<Case> cases = {
        {"", std::nullopt, std::nullopt, ""},
        {" ", std::nullopt, std::nullopt, R"(,"description":" ")"},
        {"Line 1\nLine \"2\"", std::nullopt, std::nullopt, R"(,"description":"Line 1\nLine \"2\"")"},
        {"", " Task ", std::nullopt,
         R"(,"customFields":[{"name":"Type","$type":"SingleEnumIssueCustomField","value":{"name":"Task"}}])"},
        {"", "   ", "", ""},
        {"", std::nullopt, "\u00a0alice ",
         R"(,"customFields":[{"name":"Assignee","$type":"SingleUserIssueCustomField","value":{"login":"alice"}}])"},
        {"d", "Bug", " alice",
         R"(,"description":"d","customFields":[{"name":"Type","$type":"SingleEnumIssueCustomField","value":{"name":"Bug"}},)"
         R"({"name":"Assignee","$type":"SingleUserIssueCustomField","value":{"login":"alice"}}])"},
    };
    // A fresh server for every case resets the request log and issue numbering, so each create
    // yields DEMO-4, the basic fixture's next number.
    for (const auto& c : cases) {
        FakeYouTrack server(Fixture::basic());
        Client client = client_for(server);
        // The summary " Hello " is sent and returned with its spaces, unlike type and assignee,
        // which are trimmed.
        api::CreateIssueRequest request{"DEMO", " Hello ", c.description, c.type, c.assignee};
        const auto issue = api::create_issue(client, request);
        EXPECT_EQ(issue.id_readable, "DEMO-4");
        EXPECT_EQ(issue.summary, " Hello ");

        auto posts = server.requests_for("/api/issues?");
        // Exactly one create POST per call, so a repeated write would fail this check.
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0].method, "POST");
        EXPECT_EQ(posts[0].target, kCreateTarget);
        EXPECT_EQ(posts[0].header("Content-Type"), "application/json");
        // The body order is fixed: project, summary, then the case's tail. The streamed values
        // name the failing case.
        EXPECT_EQ(posts[0].body, R"({"project":{"id":")" + project_id(server, "DEMO") + R"("},"summary":" Hello ")" +
                                     c.rest + "}")
            << c.description << "|" << c.type.value_or("-") << "|" << c.assignee.value_or("-");
    }
}

// The new issue must be found by the fake's own search for unresolved issues assigned to "me" with
// text "Brand", just as fixture issues are.
TEST(CreateIssue, CreatedIssueIsFoundBySearch) {
    FakeYouTrack server(Fixture::basic());
    Client client = client_for(server);
    api::create_issue(client, {"DEMO", "Brand new", "", "Task", "me"});
    auto found = server.with_store([](Store& s) {
        std::vector<std::string> ids;
        for (auto i : s.search("#Unresolved for: me Brand")) ids.push_back(s.issues[i].data["idReadable"].get<std::string>());
        return ids;
    });
    EXPECT_EQ(found, std::vector<std::string>{"DEMO-4"});
}

// The cases show the order of the checks. A blank summary is reported even when the project is
// blank too. An empty project and an ideographic space both count as blank. " DEMO" and "demo" are
// neither trimmed nor case-folded: they cost one read to look up, then fail as Invalid.
TEST(CreateIssue, ChecksComeBeforeAnyRequest) {
    struct Case {
        std::string project;
        std::string summary;
        std::string message;
        std::size_t requests;
    };
    const std::vector<Case> cases = {
        {" ", "\t", "summary is required", 0},
        {"", "S", "project short name is required", 0},
        {"\u3000", "S", "project short name is required", 0},
        {" DEMO", "S", "project ' DEMO' not found", 1},
        {"demo", "S", "project 'demo' not found", 1},
    };
    for (const auto& c : cases) {
        FakeYouTrack server(Fixture::basic());
        Client client = client_for(server);
        try {
            api::create_issue(client, {c.project, c.summary, "", std::nullopt, std::nullopt});
            ADD_FAILURE() << "no error for " << c.project;
        } catch (const api::ApiError& e) {
            EXPECT_EQ(e.kind(), api::ApiError::Kind::Invalid);
            EXPECT_EQ(e.message(), c.message);
        }
        // The request count is per case. The writes check proves that no case reached a POST.
        EXPECT_EQ(server.requests().size(), c.requests) << c.project;
        EXPECT_TRUE(writes(server).empty());
    }
}

// Only fields given as non-nullopt appear in the body. An empty string is still sent. With both
// absent, "{}" is posted rather than the request being skipped.
TEST(UpdateIssueFields, BodiesAreExactBytes) {
    struct Case {
        std::optional<std::string> summary;
        std::optional<std::string> description;
        std::string body;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "new text", R"({"description":"new text"})"},
        {"", std::nullopt, R"({"summary":""})"},
        {"S", "", R"({"summary":"S","description":""})"},
        {std::nullopt, std::nullopt, "{}"},
    };
    for (const auto& c : cases) {
        FakeYouTrack server(Fixture::basic());
        Client client = client_for(server);
        api::update_issue_fields(client, "DEMO-1", c.summary, c.description);
        auto reqs = server.requests();
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].method, "POST");
        EXPECT_EQ(reqs[0].target,
                  "/api/issues/DEMO-1?fields=idReadable,summary,customFields(name,value(login,fullName,presentation,name))");
        EXPECT_EQ(reqs[0].body, c.body);
    }
}

// The returned issue is decoded from the POST's answer, which carries the new summary.
TEST(UpdateIssueFields, ReturnsTheUpdatedIssue) {
    FakeYouTrack server(Fixture::basic());
    Client client = client_for(server);
    const auto issue = api::update_issue_fields(client, "DEMO-2", std::string("CSV export"), std::nullopt);
    EXPECT_EQ(issue.id_readable, "DEMO-2");
    EXPECT_EQ(issue.summary, "CSV export");
}

// DELETE carries no fields query. The id is percent-encoded, so "A B/C" stays one path segment
// ("A%20B%2FC").
TEST(DeleteIssue, OneDeleteWithEncodedIdAndNoQuery) {
    FakeYouTrack server(Fixture::basic());
    Client client = client_for(server);
    api::delete_issue(client, "DEMO-3");
    EXPECT_EQ(writes(server), std::vector<std::string>{"DELETE /api/issues/DEMO-3"});
    EXPECT_FALSE(server.with_store([](Store& s) { return s.find_issue("DEMO-3").has_value(); }));

    // Clearing the log means the second check sees only the failing delete.
    server.clear_requests();
    try {
        api::delete_issue(client, "A B/C");
        ADD_FAILURE() << "deleting a missing issue succeeded";
    } catch (const api::ApiError& e) {
        // A 404 surfaces as a Client error carrying the HTTP status, and the DELETE was still sent
        // only once.
        EXPECT_EQ(e.kind(), api::ApiError::Kind::Client);
        EXPECT_EQ(e.client_error()->status_code(), 404);
    }
    EXPECT_EQ(writes(server), std::vector<std::string>{"DELETE /api/issues/A%20B%2FC"});
}

TEST(AddComment, TextGoesAsGiven) {
    // Comment text is neither trimmed nor refused, even when empty. The body must equal the
    // library's own compact JSON for {"text": text}, so escaping of quotes, newlines and non-ASCII
    // matches.
    for (const std::string text : {"", "  spaced \n", "caf\u00e9 \"quoted\""}) {
        FakeYouTrack server(Fixture::basic());
        Client client = client_for(server);
        api::add_comment(client, "DEMO-1", text);
        auto reqs = server.requests();
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].target, "/api/issues/DEMO-1/comments?fields=id,text");
        EXPECT_EQ(reqs[0].body, youtrack_client::json::compact({{"text", text}}));
        // The last stored comment of DEMO-1 must hold the text unchanged.
        auto stored = server.with_store([](Store& s) { return s.issues[*s.find_issue("DEMO-1")].data["comments"].back()["text"]; });
        EXPECT_EQ(stored, text);
    }
}

TEST(ApplyCommand, BodiesAreExactBytes) {
    FakeYouTrack server(Fixture::basic());
    Client client = client_for(server);
    // Ids are sent in the order given, not sorted. apply_command_one sends a one-element issues
    // list.
    api::apply_command(client, "tag urgent", {"DEMO-2", "DEMO-1"});
    api::apply_command_one(client, "state In Progress", "DEMO-3");
    // An empty id list is not refused beforehand: it is posted with "issues":[], and the error
    // that results is thrown.
    EXPECT_THROW(api::apply_command(client, "tag x", {}), api::ApiError);

    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 3u);
    for (const auto& r : reqs) EXPECT_EQ(r.method + " " + r.target, "POST /api/commands");
    EXPECT_EQ(reqs[0].body, R"({"query":"tag urgent","issues":[{"idReadable":"DEMO-2"},{"idReadable":"DEMO-1"}]})");
    EXPECT_EQ(reqs[1].body, R"({"query":"state In Progress","issues":[{"idReadable":"DEMO-3"}]})");
    EXPECT_EQ(reqs[2].body, R"({"query":"tag x","issues":[]})");
}

// The fake answers 400 to an unknown command. The error message must include the status, the full
// URL and the body, and the command must not be resent.
TEST(ApplyCommand, RefusedCommandIsReturnedAtOnceAndNeverRepeated) {
    FakeYouTrack server(Fixture::basic());
    Client client = client_for(server);
    try {
        api::apply_command_one(client, "frobnicate", "DEMO-1");
        ADD_FAILURE() << "an unknown command was accepted";
    } catch (const api::ApiError& e) {
        EXPECT_EQ(e.client_error()->status_code(), 400);
        EXPECT_NE(e.message().find("HTTP 400 from " + server.base_url() + "/api/commands: "), std::string::npos)
            << e.message();
    }
    // The fault is keyed by path without the query, yet it still hits the comment POST that
    // carries "?fields=id,text". A 503 is thrown at once, with no second attempt.
    server.fault("POST", "/api/issues/DEMO-1/comments", Fault::status_code(503));
    EXPECT_THROW(api::add_comment(client, "DEMO-1", "x"), api::ApiError);
    EXPECT_EQ(writes(server), (std::vector<std::string>{"POST /api/commands", "POST /api/issues/DEMO-1/comments?fields=id,text"}));
}

// ".", ".." and "" would still be collapsed or address another resource after path normalization.
// Each is refused with no request made.
TEST(IssueChanges, DotSegmentIdsAreRefusedBeforeSending) {
    FakeYouTrack server(Fixture::basic());
    Client client = client_for(server);
    EXPECT_THROW(api::delete_issue(client, ".."), api::ApiError);
    EXPECT_THROW(api::add_comment(client, ".", "x"), api::ApiError);
    EXPECT_THROW(api::update_issue_fields(client, "", std::string("s"), std::nullopt), api::ApiError);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
