// Reading one issue in detail against the fake server: the inspection with its soft parts,
// an issue's sprints and the link types, each collection read whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_youtrack/server.hpp"
#include "support.hpp"
#include "youtrack_client/issue_reading.hpp"

using fake_youtrack::Call;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fault;
using fake_youtrack::Fixture;
using fake_youtrack::json;
using youtrack_client::client::ClientError;
namespace api = youtrack_client::api;
using client_test::client_for;

namespace {

// Each constant is the exact target inspect_issue requests. Collection targets get a page suffix
// through page().
const std::string kIssue =
    "/api/issues/DEMO-1?fields=idReadable,summary,description,customFields(name,value(login,fullName,presentation,name,"
    "minutes))";
const std::string kComments = "/api/issues/DEMO-1/comments?fields=id,created,updated,text,author(login,fullName)";
const std::string kWorkItems =
    "/api/issues/DEMO-1/timeTracking/workItems?fields=date,duration(minutes,presentation),author(login,fullName),text";
const std::string kSprints = "/api/issues/DEMO-1/sprints?fields=id,name,isCurrent,start,finish,archived";
const std::string kLinks =
    "/api/issues/DEMO-1/links?fields=linkType(name,localizedName,sourceToTarget,targetToSource,directed),"
    "issues(idReadable,summary,resolved)";

// Collections are read 100 at a time. For example, 130 comments are read with skip 0 and then skip
// 100.
std::string page(const std::string& path, int skip) { return path + "&$top=100&$skip=" + std::to_string(skip); }

// Lists every request target, reads included, in the order sent.
std::vector<std::string> targets(const FakeYouTrack& server) {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(r.target);
    return out;
}

// DEMO-1 with 130 comments, sitting in 120 sprints, linked through 110 undirected link types
// (one group each): every collection is longer than one page and than the service's default.
Fixture crowded_issue() {
    Fixture f;
    f.user("alice", "Alice Archer");
    f.project("DEMO", "Demo");
    // Every link type is undirected, with equal phrases both ways, and becomes one link group on
    // DEMO-1.
    for (int t = 0; t < 110; ++t) {
        const std::string n = std::to_string(t);
        f.add("linkTypes", {{"name", "Kind " + n}, {"sourceToTarget", "kin " + n}, {"targetToSource", "kin " + n},
                            {"directed", false}});
    }
    auto board = f.board("Main", {"DEMO"});
    for (int s = 1; s <= 120; ++s) board.sprint("S" + std::to_string(s));
    auto issue = f.issue("DEMO", "Crowded").description("Line one\nLine two");
    f.issue("DEMO", "Other");
    // Each comment gets a distinct, increasing timestamp, so comment 129 is the last created.
    for (int c = 0; c < 130; ++c) issue.comment("alice", "Comment " + std::to_string(c), 1700000000000 + c);
    for (int s = 1; s <= 120; ++s) issue.in_sprint("Main", "S" + std::to_string(s));
    issue.work_item("me", 90, 1700000000000, "Looked into it");
    for (int t = 0; t < 110; ++t) issue.link("Kind " + std::to_string(t), "BOTH", "DEMO-2");
    return f;
}

// Traced here: the issue is read first, then comments in two pages (130), work items in one page
// (1), sprints in two (120) and links in two (110). Each 30-, 20- or 10-entry second page ends its
// read, so no third request appears.
TEST(InspectIssue, ReadsTheIssueThenEveryPartWholeInOrder) {
    FakeYouTrack server(crowded_issue());
    auto client = client_for(server);
    const auto got = api::inspect_issue(client, "DEMO-1");

    EXPECT_EQ(got.issue.id_readable, "DEMO-1");
    EXPECT_EQ(got.issue.description, "Line one\nLine two");
    ASSERT_EQ(got.comments.size(), 130u);
    EXPECT_EQ(got.comments[129].text, "Comment 129");
    ASSERT_EQ(got.work_items.size(), 1u);
    EXPECT_EQ(got.work_items[0].duration.minutes, 90);
    ASSERT_EQ(got.sprints.size(), 120u);
    EXPECT_EQ(got.sprints[119].name, "S120");
    ASSERT_EQ(got.links.size(), 110u);
    EXPECT_EQ(got.links[109].link_type.source_to_target, "kin 109");
    ASSERT_EQ(got.links[0].issues.size(), 1u);
    EXPECT_EQ(got.links[0].issues[0].id_readable, "DEMO-2");
    EXPECT_TRUE(got.warnings.empty());

    EXPECT_EQ(targets(server), (std::vector<std::string>{kIssue, page(kComments, 0), page(kComments, 100),
                                                         page(kWorkItems, 0), page(kSprints, 0), page(kSprints, 100),
                                                         page(kLinks, 0), page(kLinks, 100)}));
}

// A 403 on comments becomes a warning instead of an error. The warning is prefixed "comments: "
// and carries the full page URL and the body. The other parts of the basic DEMO-1 are still read.
TEST(InspectIssue, AnUnreadablePartIsAWarningAndTheRestIsRead) {
    FakeYouTrack server(Fixture::basic());
    server.fault("GET", "/api/issues/DEMO-1/comments", Fault::status_code(403, R"({"error":"Forbidden"})"));
    auto client = client_for(server);
    const auto got = api::inspect_issue(client, "DEMO-1");
    EXPECT_TRUE(got.comments.empty());
    EXPECT_EQ(got.work_items.size(), 1u);
    EXPECT_EQ(got.sprints.size(), 1u);
    EXPECT_EQ(got.warnings, (std::vector<std::string>{"comments: HTTP 403 from " + server.base_url() +
                                                      page(kComments, 0) + R"(: {"error":"Forbidden"})"}));
}

// Warnings follow the order of the steps. The work-items label is "work items", not the path
// segment.
TEST(InspectIssue, FourUnreadablePartsGiveFourWarningsInStepOrder) {
    FakeYouTrack server(Fixture::basic());
    for (const char* part : {"comments", "timeTracking/workItems", "sprints", "links"})
        server.fault("GET", std::string("/api/issues/DEMO-1/") + part, Fault::status_code(404));
    auto client = client_for(server);
    const auto got = api::inspect_issue(client, "DEMO-1");
    ASSERT_EQ(got.warnings.size(), 4u);
    const char* prefixes[] = {"comments: HTTP 404 from ", "work items: HTTP 404 from ", "sprints: HTTP 404 from ",
                              "links: HTTP 404 from "};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(got.warnings[i].starts_with(prefixes[i])) << got.warnings[i];
    EXPECT_TRUE(got.comments.empty() && got.work_items.empty() && got.sprints.empty() && got.links.empty());
}

// The answer has three groups, and the one at index 1 lacks idReadable. That entry alone is
// dropped, the other two are kept, and the warning names its index and the missing field.
TEST(InspectIssue, AMalformedLinkGroupIsSkippedAndCounted) {
    FakeYouTrack server(Fixture::basic());
    server.route("GET", "/api/issues/{id}/links", [](Call&) {
        json group = {{"linkType", {{"name", "Relates"}, {"directed", false}}},
                      {"issues", json::array({{{"idReadable", "DEMO-2"}, {"summary", "x"}}})}};
        json broken = group;
        broken["issues"][0].erase("idReadable");
        return fake_youtrack::json_reply(json::array({group, broken, group}));
    });
    auto client = client_for(server);
    const auto got = api::inspect_issue(client, "DEMO-1");
    EXPECT_EQ(got.links.size(), 2u);
    ASSERT_EQ(got.warnings.size(), 1u);
    EXPECT_EQ(got.warnings[0], "links: skipped entry 1: missing field `idReadable`");
}

// A links answer that is an object rather than a list gives a decode warning naming the URL, not a
// thrown error.
TEST(InspectIssue, ALinksAnswerThatIsNoListIsADecodeWarning) {
    FakeYouTrack server(Fixture::basic());
    server.route("GET", "/api/issues/{id}/links", [](Call&) { return fake_youtrack::json_reply(json::object()); });
    auto client = client_for(server);
    const auto got = api::inspect_issue(client, "DEMO-1");
    ASSERT_EQ(got.warnings.size(), 1u);
    EXPECT_TRUE(got.warnings[0].starts_with("links: decode response from " + server.base_url() + page(kLinks, 0) + ": "))
        << got.warnings[0];
}

// Failing to read the issue itself is an error, not a warning. No part is requested after it.
TEST(InspectIssue, AnUnknownIssueFailsAfterOneRequest) {
    FakeYouTrack server(Fixture::basic());
    auto client = client_for(server);
    try {
        api::inspect_issue(client, "DEMO-99");
        ADD_FAILURE() << "an unknown issue was inspected";
    } catch (const api::ApiError& e) {
        ASSERT_TRUE(e.client_error());
        EXPECT_EQ(e.client_error()->status_code(), 404);
    }
    EXPECT_EQ(server.requests().size(), 1u);
}

// Sprints of one issue are paged like inspect_issue's. DEMO-2 has no sprints, which gives an empty
// list rather than an error.
TEST(IssueSprints, ListsEverySprintOfTheIssue) {
    FakeYouTrack server(crowded_issue());
    auto client = client_for(server);
    const auto sprints = api::list_issue_sprints(client, "DEMO-1");
    ASSERT_EQ(sprints.size(), 120u);
    EXPECT_EQ(sprints[0].name, "S1");
    EXPECT_EQ(targets(server), (std::vector<std::string>{page(kSprints, 0), page(kSprints, 100)}));
    EXPECT_TRUE(api::list_issue_sprints(client, "DEMO-2").empty());
}

// 110 link types need two pages of 100. A null localizedName decodes as an empty optional.
TEST(IssueLinkTypes, ListsEveryLinkTypeWithItsPhrases) {
    FakeYouTrack server(crowded_issue());
    auto client = client_for(server);
    const auto types = api::list_issue_link_types(client);
    ASSERT_EQ(types.size(), 110u);
    EXPECT_EQ(types[3].name, "Kind 3");
    EXPECT_EQ(types[3].source_to_target, "kin 3");
    EXPECT_FALSE(types[3].localized_name);  // the service sends null
    const std::string path = "/api/issueLinkTypes?fields=name,localizedName,sourceToTarget,targetToSource,directed";
    EXPECT_EQ(targets(server), (std::vector<std::string>{page(path, 0), page(path, 100)}));
}

// A blank board is reported even when the sprint is blank too. Whitespace-only names count as
// blank. Braces are refused because each name is wrapped in braces inside the command query: a
// brace would end a name early, and the rest would be read as further command text. No request is
// sent in any case.
TEST(SetIssuesSprint, ChecksInOrderBeforeSendingAndKeepsNamesAsGiven) {
    FakeYouTrack server(Fixture::basic());
    auto client = client_for(server);
    struct Case {
        std::string board, sprint;
        std::vector<std::string> ids;
        std::string error;
    };
    const std::vector<Case> cases = {
        {" ", "\t", {}, "board name is required"},
        {"Demo Board", " ", {}, "sprint name is required"},
        {"Demo Board", "Sprint 1", {}, "at least one issue id is required"},
        {"Demo Board", "Sprint 1} tag pwned {x", {"DEMO-1"},
         "sprint name 'Sprint 1} tag pwned {x' contains a brace, which a command cannot carry"},
        {"Demo {Board", "Sprint 1", {"DEMO-1"}, "board name 'Demo {Board' contains a brace, which a command cannot carry"},
    };
    for (const auto& c : cases) {
        try {
            api::set_issues_sprint(client, c.board, c.sprint, c.ids);
            ADD_FAILURE() << c.error;
        } catch (const api::ApiError& e) {
            EXPECT_EQ(e.kind(), api::ApiError::Kind::Invalid);
            EXPECT_EQ(e.message(), c.error);
        }
    }
    EXPECT_TRUE(server.requests().empty());

    // Names go into the command untrimmed; the service (here the fake) decides what they mean.
    server.route("POST", "/api/commands", [](Call&) { return fake_youtrack::empty_reply(); });
    api::set_issues_sprint(client, " Demo Board", "Sprint 1 ", {"DEMO-2", "DEMO-1"});
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/api/commands");
    // The query has the form "Board {<board>} {<sprint>}", with both names copied verbatim,
    // leading and trailing spaces included.
    EXPECT_EQ(server.requests()[0].body,
              R"({"query":"Board { Demo Board} {Sprint 1 }","issues":[{"idReadable":"DEMO-2"},{"idReadable":"DEMO-1"}]})");
}

}  // namespace
