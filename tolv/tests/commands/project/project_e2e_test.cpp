// `tolv project ...` end to end: the real binary against the loopback fake YouTrack.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_youtrack/server.hpp"
#include "support/tolv_runner.hpp"

namespace {

using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fault;
using tolv::testing::describe;
using tolv::testing::Sandbox;

// Each test runs the real tolv binary in a sandbox with a single instance, named test, that points
// at a loopback fake server seeded with numbered projects.
class ProjectEndToEnd : public ::testing::Test {
protected:
    // SetUp registers the fake's address and token before any test starts the binary, so every
    // command goes to this server.
    void SetUp() override { sandbox.add_instance("test", server.base_url(), server.token()); }
    // 150 numbered projects, then CORE ("0-150"), Core and BARE.
    FakeYouTrack server{fake_youtrack::project_world(150)};
    Sandbox sandbox;
};

// The project listing pages 100 at a time. P120 is not on the first page (skip 0), so show fetches
// a second page with $skip=100, which makes exactly two page requests. Numbered project n gets id
// 0-(n-1), so P120 is 0-119, and it has no leader, so that line is empty.
TEST_F(ProjectEndToEnd, ShowFindsAProjectOnTheSecondPage) {
    auto r = sandbox.tolv({"project", "show", "P120"});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out,
              "short name:  P120\n"
              "name:        Project 120\n"
              "id:          0-119\n"
              "archived:    no\n"
              "leader:      \n"
              "description: Work stream number 120.\n");
    EXPECT_EQ(r.err, "");
    auto pages = server.requests_for("/api/admin/projects?");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(pages[1].target.ends_with("&$top=100&$skip=100")) << pages[1].target;
}

// Lookup by short name compares bytes exactly. Lower-case p120 matches nothing, so the run exits
// 1, writes nothing to stdout and names the name as typed.
TEST_F(ProjectEndToEnd, ShortNamesMatchOnlyByteForByte) {
    auto r = sandbox.tolv({"project", "show", "p120"});
    EXPECT_EQ(r.status, 1) << describe(r);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: project 'p120' not found\n");
}

// The delete report shows the project as <CORE> rather than a resolved id, which matches the empty
// request log asserted below.
TEST_F(ProjectEndToEnd, DryRunSendsNothing) {
    auto r = sandbox.tolv({"--dry-run", "project", "vcs", "delete", "CORE", "174-0"});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "DRY-RUN: would send DELETE /api/admin/projects/<CORE>/plugins/vcsIntegrationSettings/processors/174-0\n");

    // Here --dry-run comes after the subcommand's flags instead of before the subcommand, and it
    // must still take effect.
    r = sandbox.tolv({"project", "vcs", "add", "CORE", "--server", "https://g", "--path", "o/r", "--disabled",
                      "--branch-spec", "+:refs/heads/*", "--dry-run", "--json"});
    ASSERT_EQ(r.status, 0) << describe(r);
    // The document itself is pinned in-process; here the flags and a trailing --dry-run reach it.
    const auto report = nlohmann::ordered_json::parse(r.out);
    // --disabled becomes enabled false and --branch-spec becomes branchSpecification in the
    // payload that would be sent.
    EXPECT_EQ(report["dry_run"], true);
    EXPECT_EQ(report["payload"]["enabled"], false);
    EXPECT_EQ(report["payload"]["branchSpecification"], "+:refs/heads/*");
    // Neither dry run reached the server, including the add, whose report still carries its full
    // payload.
    EXPECT_TRUE(server.requests().empty());
}

// A 404 is reported after a single request. The error chain gives the command's context first,
// then the HTTP status, the full request URL with its fields, $top=100 and $skip=0, and then the
// body word for word.
TEST_F(ProjectEndToEnd, NotFoundAnswerIsReportedUnderTheContext) {
    const std::string body = R"({"error":"Not Found","error_description":"Entity with id 0-150 not found"})";
    // CORE follows the 150 numbered projects (0-0 to 0-149), so its id is 0-150 and the fault sits
    // on that id's path.
    server.fault("GET", "/api/admin/projects/0-150/customFields", Fault::status_code(404, body));
    auto r = sandbox.tolv({"project", "states", "CORE"});
    EXPECT_EQ(r.status, 1) << describe(r);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: list states for CORE\n\nCaused by:\n    HTTP 404 from " + server.base_url() +
                         "/api/admin/projects/0-150/customFields?fields=field(name),bundle(values(name,description,"
                         "isResolved))&$top=100&$skip=0: " +
                         body + "\n");
    EXPECT_EQ(server.requests_for("/api/admin/projects/0-150/customFields").size(), 1u);
}

// The three queued 500 answers are used up one per attempt. After the third, the failure is
// reported under the command's context, so exactly three requests reach the server.
TEST_F(ProjectEndToEnd, ServerErrorIsTriedThreeTimesThenReported) {
    const std::string body = R"({"error":"server_error","error_description":"Internal failure"})";
    server.faults("GET", "/api/admin/projects/0-150",
                  {Fault::status_code(500, body), Fault::status_code(500, body), Fault::status_code(500, body)});
    auto r = sandbox.tolv({"project", "vcs", "show", "CORE", "174-0"});
    EXPECT_EQ(r.status, 1) << describe(r);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: show VCS processor 174-0 for CORE\n\nCaused by:\n    HTTP 500 from " + server.base_url() +
                         "/api/admin/projects/0-150?fields=plugins(vcsIntegrationSettings(processors(id,$type,enabled,"
                         "path,branchSpecification,committers(name),server(id,url)))): " +
                         body + "\n");
    EXPECT_EQ(server.requests_for("/api/admin/projects/0-150?").size(), 3u);
}

}  // namespace
