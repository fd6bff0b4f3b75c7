// `tolv project vcs add|update|delete`, in-process: requests, dry-run reports and quiet mode.
#include <gtest/gtest.h>

#include "commands/project/project.hpp"
#include "fake_youtrack/server.hpp"
#include "support/failure.hpp"
#include "support/requests.hpp"
#include "support/test_context.hpp"
#include "youtrack_client/projects.hpp"

namespace {

using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fault;
using tolv::cli::ProjectVcsAddArgs;
using tolv::cli::ProjectVcsDeleteArgs;
using tolv::cli::ProjectVcsUpdateArgs;
using tolv::testing::Chain;
using tolv::testing::failure;
using tolv::testing::TestContext;
using tolv::testing::TestContextOptions;
using tolv::testing::writes_with_bodies;
namespace project = tolv::commands::project;

// Only the dry_run and quiet globals are set here; every other option keeps its default, so the
// tests vary just these two switches.
TestContextOptions modes(bool dry_run, bool quiet) {
    TestContextOptions o;
    o.globals.dry_run = dry_run;
    o.globals.quiet = quiet;
    return o;
}

// Real requests carry CORE's resolved id "0-1" in this path. Dry-run output instead shows
// "<CORE>", because nothing is sent to resolve it.
const std::string kProcessors = "/api/admin/projects/0-1/plugins/vcsIntegrationSettings/processors";
// Every real write appends this field list. The response then holds the id, type, server and
// committers that the confirmation and JSON outputs print.
const std::string kFields = "?fields=id,$type,enabled,path,branchSpecification,committers(name),server(id,url)";

// gtest builds a new fixture for each test, so every test starts from the same world. Ids handed
// out by adds, such as 174-3, therefore repeat from test to test.
class VcsChange : public ::testing::Test {
protected:
    // One numbered project, so CORE is "0-1".
    FakeYouTrack server{fake_youtrack::project_world(1)};
};

// Fields follow the aggregate order: project, server URL, path, branch, disabled, json. The
// project is always CORE, and a test that needs another name overwrites short_name afterwards.
ProjectVcsAddArgs add_args(std::string server_url, std::string path, std::optional<std::string> branch = {},
                           bool disabled = false, bool json = false) {
    return {"CORE", std::move(server_url), std::move(path), std::move(branch), disabled, json};
}

TEST_F(VcsChange, AddFindsTheServerAndConfirms) {
    TestContext t(server);
    project::vcs_add::run(t.ctx, add_args("https://github.com//", "org/repo", "+:refs/heads/main"));
    EXPECT_EQ(t.out(), "Added VCS processor 174-3 (org/repo) to CORE.\n");
    EXPECT_EQ(writes_with_bodies(server), Chain{"POST " + kProcessors + kFields +
                                    R"( {"$type":"GiteaChangesProcessor","server":{"id":"173-1"},"path":"org/repo","branchSpecification":"+:refs/heads/main","enabled":true})"});

    TestContext json(server);
    // This second add on the same server gets the next id, 174-4. With no branch given, the POST
    // leaves branchSpecification out. The JSON still prints "" for it and "All Users" for
    // committers, because it shows the processor as the response returned it.
    project::vcs_add::run(json.ctx, add_args("https://gitea.example.com", "a/b", std::nullopt, true, true));
    EXPECT_EQ(json.out(), R"({
  "id": "174-4",
  "$type": "GiteaChangesProcessor",
  "enabled": false,
  "path": "a/b",
  "branchSpecification": "",
  "committers": "All Users",
  "serverUrl": "https://gitea.example.com",
  "serverId": "173-0"
}
)");
    EXPECT_EQ(writes_with_bodies(server).back(), "POST " + kProcessors + kFields +
                                         R"( {"$type":"GiteaChangesProcessor","server":{"id":"173-0"},"path":"a/b","enabled":false})");
}

TEST_F(VcsChange, AddFailuresSendNoPost) {
    TestContext t(server);
    // A path of only blanks and tabs counts as empty. It is rejected before any request, not just
    // before any write.
    EXPECT_EQ(failure([&] { project::vcs_add::run(t.ctx, add_args("https://g", " \t ")); }),
              (Chain{"add VCS processor to CORE", "path is required"}));
    EXPECT_TRUE(server.requests().empty());

    // Trailing slashes are forgiven above, but case is not: the upper-case URL matches no
    // configured server.
    EXPECT_EQ(failure([&] { project::vcs_add::run(t.ctx, add_args("HTTPS://GITHUB.COM/", "a/b")); }),
              (Chain{"add VCS processor to CORE",
                     "VCS server 'HTTPS://GITHUB.COM/' is not configured in YouTrack; add it under Administration > "
                     "Integrations > VCS first"}));
    ProjectVcsAddArgs unknown = add_args("https://github.com", "a/b");
    // Project short names are matched exactly, so lower-case "core" is not found even though CORE
    // exists.
    unknown.short_name = "core";
    EXPECT_EQ(failure([&] { project::vcs_add::run(t.ctx, unknown); }),
              (Chain{"add VCS processor to core", "project 'core' not found"}));
    // The two later failures may have read from the server, but none of them wrote.
    EXPECT_TRUE(writes_with_bodies(server).empty());
    EXPECT_EQ(t.out(), "");
}

TEST_F(VcsChange, AddDryRunReportsWithoutAnyRequest) {
    TestContext t(server, modes(true, false));
    // Dry run skips every check. A blank path and an unconfigured URL are still reported, and the
    // payload names the server by URL because no lookup is made. Here branchSpecification comes
    // after enabled, whereas the real POST puts it before path.
    project::vcs_add::run(t.ctx, add_args("https://nowhere/", "  ", "+:*"));
    project::vcs_add::run(t.ctx, add_args("https://g", "o/r", std::nullopt, true));
    EXPECT_EQ(t.out(),
              "DRY-RUN: would send POST /api/admin/projects/<CORE>/plugins/vcsIntegrationSettings/processors\n"
              R"(payload: {"$type":"GiteaChangesProcessor","server":{"url":"https://nowhere/"},"path":"  ","enabled":true,"branchSpecification":"+:*"})"
              "\n"
              "DRY-RUN: would send POST /api/admin/projects/<CORE>/plugins/vcsIntegrationSettings/processors\n"
              R"(payload: {"$type":"GiteaChangesProcessor","server":{"url":"https://g"},"path":"o/r","enabled":false})"
              "\n");

    // Quiet is on here, yet the JSON envelope still prints; quiet only silences the text lines.
    TestContext json(server, modes(true, true));
    project::vcs_add::run(json.ctx, add_args("https://g", "o/r", std::nullopt, false, true));
    EXPECT_EQ(json.out(), R"({
  "project": "CORE",
  "action": "vcs-add",
  "dry_run": true,
  "endpoint": "POST /api/admin/projects/<CORE>/plugins/vcsIntegrationSettings/processors",
  "payload": {
    "$type": "GiteaChangesProcessor",
    "server": {
      "url": "https://g"
    },
    "path": "o/r",
    "enabled": true
  }
}
)");
    // Neither mode sent a request, not even a read.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(VcsChange, UpdateChecksThenPostsAndConfirms) {
    TestContext t(server);
    // Only the fields given are sent. With branch left unset, the body holds just path and
    // enabled.
    project::vcs_update::run(t.ctx, {"CORE", "174-1", true, "new/path", std::nullopt, false});
    EXPECT_EQ(t.out(), "Updated VCS processor 174-1 for CORE.\n");
    EXPECT_EQ(writes_with_bodies(server), Chain{"POST " + kProcessors + "/174-1" + kFields + R"( {"path":"new/path","enabled":true})"});
    EXPECT_EQ(server.requests().size(), 4u);  // projects, projects again with its processors, POST

    // Clearing the log makes the next write list hold only the second update.
    server.clear_requests();
    TestContext json(server);
    // With every optional field unset, the POST is still sent with an empty object. The JSON shows
    // the path kept from the first update.
    project::vcs_update::run(json.ctx, {"CORE", "174-1", std::nullopt, std::nullopt, std::nullopt, true});
    EXPECT_EQ(writes_with_bodies(server), Chain{"POST " + kProcessors + "/174-1" + kFields + " {}"});
    EXPECT_EQ(json.out(), R"({
  "id": "174-1",
  "$type": "GitHubChangesProcessor",
  "enabled": true,
  "path": "new/path",
  "branchSpecification": "",
  "committers": "All Users",
  "serverUrl": "https://github.com/",
  "serverId": "173-1"
}
)");
}

TEST_F(VcsChange, UpdateDryRunListsEnabledFirst) {
    TestContext t(server, modes(true, false));
    // An empty-string branch is sent as "", while an unset one is left out. The payload keeps the
    // order enabled, path, branchSpecification.
    project::vcs_update::run(t.ctx, {"CORE", "174-1", false, "p", "", false});
    // In dry run the id is not checked against the project. "x y" goes into the reported path as
    // given, space included.
    project::vcs_update::run(t.ctx, {"CORE", "x y", std::nullopt, std::nullopt, std::nullopt, false});
    EXPECT_EQ(t.out(),
              "DRY-RUN: would send POST /api/admin/projects/<CORE>/plugins/vcsIntegrationSettings/processors/174-1\n"
              R"(payload: {"enabled":false,"path":"p","branchSpecification":""})"
              "\n"
              "DRY-RUN: would send POST /api/admin/projects/<CORE>/plugins/vcsIntegrationSettings/processors/x y\n"
              "payload: {}\n");

    TestContext json(server, modes(true, false));
    project::vcs_update::run(json.ctx, {"CORE", "174-1", true, std::nullopt, std::nullopt, true});
    EXPECT_EQ(json.out(), R"({
  "project": "CORE",
  "action": "vcs-update",
  "dry_run": true,
  "endpoint": "POST /api/admin/projects/<CORE>/plugins/vcsIntegrationSettings/processors/174-1",
  "payload": {
    "enabled": true
  }
}
)");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(VcsChange, DeleteConfirmsOrPrintsTheEnvelope) {
    TestContext t(server);
    project::vcs_delete::run(t.ctx, {"CORE", "174-2", false});
    EXPECT_EQ(t.out(), "Deleted VCS processor 174-2 from CORE.\n");
    // The trailing space shows the DELETE carried an empty body.
    EXPECT_EQ(writes_with_bodies(server), Chain{"DELETE " + kProcessors + "/174-2 "});

    TestContext json(server);
    project::vcs_delete::run(json.ctx, {"CORE", "174-1", true});
    EXPECT_EQ(json.out(), R"({
  "project": "CORE",
  "action": "vcs-delete",
  "id": "174-1",
  "dry_run": false,
  "ok": true
}
)");
    // After both deletes, reading the list back leaves one processor, which confirms both took
    // effect.
    EXPECT_EQ(youtrack_client::api::list_project_vcs_processors(t.ctx.client(), "CORE").size(), 1u);
}

TEST_F(VcsChange, DeleteDryRunHasNoPayload) {
    TestContext t(server, modes(true, false));
    project::vcs_delete::run(t.ctx, {"CORE", "174-2", false});
    EXPECT_EQ(t.out(), "DRY-RUN: would send DELETE /api/admin/projects/<CORE>/plugins/vcsIntegrationSettings/processors/174-2\n");

    TestContext json(server, modes(true, false));
    project::vcs_delete::run(json.ctx, {"CORE", "174-2", true});
    // A delete has no body, so the dry-run envelope reports payload as null, and the text form
    // above prints no payload line at all.
    EXPECT_EQ(json.out(), R"({
  "project": "CORE",
  "action": "vcs-delete",
  "dry_run": true,
  "endpoint": "DELETE /api/admin/projects/<CORE>/plugins/vcsIntegrationSettings/processors/174-2",
  "payload": null
}
)");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(VcsChange, QuietSilencesLinesButNotJson) {
    TestContext dry(server, modes(true, true));
    project::vcs_add::run(dry.ctx, add_args("https://g", "o/r"));
    project::vcs_update::run(dry.ctx, {"CORE", "174-1", true, std::nullopt, std::nullopt, false});
    project::vcs_delete::run(dry.ctx, {"CORE", "174-1", false});
    // In dry run with quiet on, all three commands print nothing and send nothing.
    EXPECT_EQ(dry.out(), "");
    EXPECT_TRUE(server.requests().empty());

    TestContext real(server, modes(false, true));
    // The add receives id 174-3, which the update and delete then act on. Their confirmations are
    // silenced, but the JSON delete after them still prints.
    project::vcs_add::run(real.ctx, add_args("https://github.com", "o/r"));
    project::vcs_update::run(real.ctx, {"CORE", "174-3", false, std::nullopt, std::nullopt, false});
    project::vcs_delete::run(real.ctx, {"CORE", "174-3", false});
    EXPECT_EQ(real.out(), "");
    project::vcs_delete::run(real.ctx, {"CORE", "174-2", true});
    EXPECT_NE(real.out().find(R"("action": "vcs-delete")"), std::string::npos);
}

TEST_F(VcsChange, UnknownProcessorStopsUpdateAndDeleteBeforeAnyWrite) {
    TestContext t(server);
    EXPECT_EQ(failure([&] { project::vcs_update::run(t.ctx, {"CORE", "174-9", true, {}, {}, false}); }),
              (Chain{"update VCS processor 174-9 for CORE", "VCS processor '174-9' not found on project 'CORE'"}));
    EXPECT_EQ(failure([&] { project::vcs_delete::run(t.ctx, {"CORE", "174-9", false}); }),
              (Chain{"delete VCS processor 174-9 for CORE", "VCS processor '174-9' not found on project 'CORE'"}));
    // An unknown project ("Core") is reported through the processor lookup: the processor is not
    // found on it.
    EXPECT_EQ(failure([&] { project::vcs_delete::run(t.ctx, {"Core", "174-0", false}); }),
              (Chain{"delete VCS processor 174-0 for Core", "VCS processor '174-0' not found on project 'Core'"}));
    EXPECT_TRUE(writes_with_bodies(server).empty());
    EXPECT_EQ(t.out(), "");
}

TEST_F(VcsChange, IdsThatCannotNameAPathSegmentAreRefusedWithNoRequest) {
    TestContext t(server);
    // Each of these ids would leave the path segment empty or point at the current or parent
    // directory. So they are refused before any request, in contrast to the "x y" accepted in dry
    // run.
    for (const std::string id : {"", ".", ".."}) {
        const std::string why = "'" + id + "' cannot be used as an id in a request path";
        EXPECT_EQ(failure([&] { project::vcs_update::run(t.ctx, {"CORE", id, true, {}, {}, false}); }),
                  (Chain{"update VCS processor " + id + " for CORE", why}));
        EXPECT_EQ(failure([&] { project::vcs_delete::run(t.ctx, {"CORE", id, false}); }),
                  (Chain{"delete VCS processor " + id + " for CORE", why}));
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(VcsChange, ARejectedWriteIsSentOnceAndReportedWithTheStatus) {
    // The fault is registered before the update runs, so the first POST to 174-0 is answered with
    // 500.
    server.fault("POST", kProcessors + "/174-0", Fault::status_code(500));
    TestContext t(server);
    auto chain = failure([&] { project::vcs_update::run(t.ctx, {"CORE", "174-0", false, {}, {}, false}); });
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0], "update VCS processor 174-0 for CORE");
    // The message starts with the status and the full URL, field list included. The body text
    // after the colon is not checked.
    EXPECT_TRUE(chain[1].starts_with("HTTP 500 from " + server.base_url() + kProcessors + "/174-0" + kFields + ": "))
        << chain[1];
    // The failed POST is sent exactly once, with no retry.
    EXPECT_EQ(writes_with_bodies(server).size(), 1u);
}

}  // namespace
