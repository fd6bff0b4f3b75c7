// `tolv project list|show|states` and `tolv project vcs list|show`, in-process.
#include <gtest/gtest.h>

#include "commands/project/project.hpp"
#include "fake_youtrack/server.hpp"
#include "support/failure.hpp"
#include "support/test_context.hpp"
#include "youtrack_client/projects.hpp"

namespace {

using fake_youtrack::Call;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using tolv::testing::Chain;
using tolv::testing::failure;
using tolv::testing::TestContext;
using youtrack_client::models::User;
namespace project = tolv::commands::project;

// Every test here reads a world of ten numbered projects, P001 to P010, followed by CORE, Core and
// BARE, through an in-process context that captures output.
class ProjectRead : public ::testing::Test {
protected:
    // The ten numbered projects get ids 0-0 to 0-9, then CORE gets 0-10, Core 0-11 and BARE 0-12,
    // as the table below shows.
    FakeYouTrack server{fake_youtrack::project_world(10)};
    // Successive runs on this one context append to the same captured output, which
    // ShowLinesAndJson and VcsListEmptyForms rely on.
    TestContext t{server};
};

// leader_display gives "Full Name (login)" when both are set and falls back to whichever one is
// not empty. It gives an empty string both for no leader and for a leader with neither name nor
// login.
TEST(ProjectHelpers, LeaderDisplay) {
    EXPECT_EQ(project::leader_display(std::nullopt), "");
    EXPECT_EQ(project::leader_display(User{"1", "ann", "Ann Lee", "", false}), "Ann Lee (ann)");
    EXPECT_EQ(project::leader_display(User{"1", "ann", "", "", false}), "ann");
    EXPECT_EQ(project::leader_display(User{"1", "", "Ann Lee", "", false}), "Ann Lee");
    EXPECT_EQ(project::leader_display(User{"1", "", "", "", false}), "");
}

// The cases pin the suffix rule: the longest of VcsChangesProcessor, ChangesProcessor and
// Processor that leaves a non-empty rest is removed. For example, ChangesProcessor keeps "Changes"
// and Processor stays whole. The match is case-sensitive, so Giteachangesprocessor and
// JenkinsServer pass through unchanged.
TEST(ProjectHelpers, ShortProcessorType) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"GiteaChangesProcessor", "Gitea"},  {"ProjectVcsChangesProcessor", "Project"},
        {"Processor", "Processor"},          {"ChangesProcessor", "Changes"},
        {"", ""},                            {"VcsChangesProcessor", "Vcs"},
        {"JenkinsServer", "JenkinsServer"},  {"Giteachangesprocessor", "Giteachangesprocessor"},
        {"GitHubChangesProcessor", "GitHub"}, {"XProcessor", "X"},
    };
    // Each case reports its input when it fails, so a broken row is named.
    for (const auto& [type, expected] : cases) EXPECT_EQ(project::short_processor_type(type), expected) << type;
}

// Rows appear in the server's order. The ARCHIVED cell reads "yes" only for an archived project
// and is otherwise blank, the leader goes through leader_display, and P010, which has no leader,
// gets an empty cell. Column widths follow the longest cell in each column.
TEST_F(ProjectRead, ListTable) {
    project::list::run(t.ctx, {});
    EXPECT_EQ(t.out(), R"(+------------+---------------+-----------------------+----------+--------------------------------+------+
| SHORT NAME | NAME          | LEADER                | ARCHIVED | DESCRIPTION                    | ID   |
+=======================================================================================================+
| P001       | Project 1     | bob                   |          |                                | 0-0  |
|------------+---------------+-----------------------+----------+--------------------------------+------|
| P002       | Project 2     | Carol Danvers (carol) |          |                                | 0-1  |
|------------+---------------+-----------------------+----------+--------------------------------+------|
| P003       | Project 3     | Me Myself (me)        |          | Work stream number 3.          | 0-2  |
|------------+---------------+-----------------------+----------+--------------------------------+------|
| P004       | Project 4     | Alice Liddell (alice) |          |                                | 0-3  |
|------------+---------------+-----------------------+----------+--------------------------------+------|
| P005       | Project 5     | bob                   |          |                                | 0-4  |
|------------+---------------+-----------------------+----------+--------------------------------+------|
| P006       | Project 6     | Carol Danvers (carol) |          | Work stream number 6.          | 0-5  |
|------------+---------------+-----------------------+----------+--------------------------------+------|
| P007       | Project 7     | Me Myself (me)        | yes      |                                | 0-6  |
|------------+---------------+-----------------------+----------+--------------------------------+------|
| P008       | Project 8     | Alice Liddell (alice) |          |                                | 0-7  |
|------------+---------------+-----------------------+----------+--------------------------------+------|
| P009       | Project 9     | bob                   |          | Work stream number 9.          | 0-8  |
|------------+---------------+-----------------------+----------+--------------------------------+------|
| P010       | Project 10    |                       |          |                                | 0-9  |
|------------+---------------+-----------------------+----------+--------------------------------+------|
| CORE       | Core Platform | Alice Liddell (alice) |          | Shared services and the build. | 0-10 |
|------------+---------------+-----------------------+----------+--------------------------------+------|
| Core       | Core (old)    | bob                   |          |                                | 0-11 |
|------------+---------------+-----------------------+----------+--------------------------------+------|
| BARE       | Bare          | Carol Danvers (carol) |          |                                | 0-12 |
+------------+---------------+-----------------------+----------+--------------------------------+------+
)");
}

// With no projects, the text form prints a sentence instead of an empty table, and the JSON form
// (the true argument) prints an empty array.
TEST(ProjectList, EmptyAndJsonForms) {
    FakeYouTrack server{Fixture()};
    TestContext text(server);
    project::list::run(text.ctx, {});
    EXPECT_EQ(text.out(), "No projects.\n");
    TestContext json(server);
    project::list::run(json.ctx, {true});
    EXPECT_EQ(json.out(), "[]\n");
}

// A separate world with no numbered projects keeps the whole JSON document small enough to pin.
// The BEL byte in a description is kept and escaped, and each leader is written as a full object
// with id, login, full name, email and banned flag.
TEST_F(ProjectRead, ListJsonWritesEveryProjectWithItsLeaderOrNull) {
    FakeYouTrack small{fake_youtrack::project_world(0)};
    // with_store edits the fake's data before the context reads it. projects[0] in this world is
    // CORE, as the expected JSON shows.
    small.with_store([](fake_youtrack::Store& s) { s.projects[0].data["description"] = "Bell\x07"; });
    TestContext t2(small);
    project::list::run(t2.ctx, {true});
    EXPECT_EQ(t2.out(), R"j([
  {
    "id": "0-0",
    "shortName": "CORE",
    "name": "Core Platform",
    "description": "Bell\u0007",
    "archived": false,
    "leader": {
      "id": "1-1",
      "login": "alice",
      "fullName": "Alice Liddell",
      "email": "alice@example.com",
      "banned": false
    }
  },
  {
    "id": "0-1",
    "shortName": "Core",
    "name": "Core (old)",
    "description": "",
    "archived": false,
    "leader": {
      "id": "1-2",
      "login": "bob",
      "fullName": "",
      "email": "bob@example.com",
      "banned": false
    }
  },
  {
    "id": "0-2",
    "shortName": "BARE",
    "name": "Bare",
    "description": "",
    "archived": false,
    "leader": {
      "id": "1-3",
      "login": "carol",
      "fullName": "Carol Danvers",
      "email": "carol@example.com",
      "banned": false
    }
  }
]
)j");

    // In the ten-project world P010 has no leader, and its JSON object carries "leader": null
    // instead of leaving the key out.
    project::list::run(t.ctx, {true});
    EXPECT_NE(t.out().find(R"("shortName": "P010",
    "name": "Project 10",
    "description": "",
    "archived": false,
    "leader": null
  },)"),
              std::string::npos)
        << t.out();
}

TEST_F(ProjectRead, ListFailureCarriesItsContext) {
    // A 403 on the listing path makes the first page request fail.
    server.fault("GET", "/api/admin/projects", fake_youtrack::Fault::status_code(403));
    // failure runs the callable and returns the messages of the thrown error chain, outermost
    // context first.
    auto chain = failure([&] { project::list::run(t.ctx, {}); });
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0], "list projects");
    // The second link names the status and the request URL, whose query begins with the fields
    // selector.
    EXPECT_TRUE(chain[1].starts_with("HTTP 403 from " + server.base_url() + "/api/admin/projects?fields=")) << chain[1];
    // Nothing is written before the failure, so no partial table appears.
    EXPECT_EQ(t.out(), "");
}

// Show prints aligned label-value lines. Archived reads yes or no here, unlike the table's blank
// cell, and a missing leader or description leaves an empty value after its label.
TEST_F(ProjectRead, ShowLinesAndJson) {
    project::show::run(t.ctx, {"P007", false});
    project::show::run(t.ctx, {"P010", false});
    EXPECT_EQ(t.out(),
              "short name:  P007\n"
              "name:        Project 7\n"
              "id:          0-6\n"
              "archived:    yes\n"
              "leader:      Me Myself (me)\n"
              "description: \n"
              "short name:  P010\n"
              "name:        Project 10\n"
              "id:          0-9\n"
              "archived:    no\n"
              "leader:      \n"
              "description: \n");

    // A fresh context on the same server holds only the JSON object, so the whole document can be
    // compared.
    TestContext json(server);
    project::show::run(json.ctx, {"P010", true});
    EXPECT_EQ(json.out(), R"({
  "id": "0-9",
  "shortName": "P010",
  "name": "Project 10",
  "description": "",
  "archived": false,
  "leader": null
}
)");
}

// An unknown short name fails with a single message and no context line. The name is quoted
// exactly as typed, leading space included, because matching is exact.
TEST_F(ProjectRead, ShowOfAnUnknownShortNameHasNoContext) {
    EXPECT_EQ(failure([&] { project::show::run(t.ctx, {"core", false}); }), Chain{"project 'core' not found"});
    EXPECT_EQ(failure([&] { project::show::run(t.ctx, {" CORE", false}); }), Chain{"project ' CORE' not found"});
    EXPECT_EQ(t.out(), "");
}

// States come from the project's State field bundle in bundle order, and a resolved value shows
// "yes" in the RESOLVED column.
TEST_F(ProjectRead, StatesTableJsonAndEmpty) {
    project::states::run(t.ctx, {"CORE", false});
    EXPECT_EQ(t.out(), R"(+-------------+----------+------------------------+
| STATE       | RESOLVED | DESCRIPTION            |
+=================================================+
| Open        |          | Nobody has started yet |
|-------------+----------+------------------------|
| In Progress |          |                        |
|-------------+----------+------------------------|
| Fixed       | yes      | Merged to main         |
|-------------+----------+------------------------|
| Won't fix   | yes      |                        |
+-------------+----------+------------------------+
)");

    // P001's bundle holds only Open and Done. The JSON keeps the server's field names, isResolved
    // included.
    TestContext json(server);
    project::states::run(json.ctx, {"P001", true});
    EXPECT_EQ(json.out(), R"([
  {
    "name": "Open",
    "description": "",
    "isResolved": false
  },
  {
    "name": "Done",
    "description": "",
    "isResolved": true
  }
]
)");

    // Core has no State values, so the text form prints a sentence naming the project. In JSON
    // form, BARE prints an empty array.
    TestContext none(server);
    project::states::run(none.ctx, {"Core", false});
    project::states::run(none.ctx, {"BARE", true});
    EXPECT_EQ(none.out(), "No State values defined for Core.\n[]\n");
}

// Unlike show, states wraps a not-found short name under its "list states for" context.
TEST_F(ProjectRead, StatesFailuresCarryTheContext) {
    EXPECT_EQ(failure([&] { project::states::run(t.ctx, {"core", false}); }),
              (Chain{"list states for core", "project 'core' not found"}));
    // This route replaces the customFields answer for every project id. One of its values gives
    // isResolved as the string "no", so decoding fails with a message naming the expected boolean.
    server.route("GET", "/api/admin/projects/{id}/customFields", [](Call&) {
        return fake_youtrack::json_reply(
            youtrack_client::json::Value::parse(R"([{"field":{"name":"State"},"bundle":{"values":[{"name":"A"},{"isResolved":"no"}]}}])"));
    });
    EXPECT_EQ(failure([&] { project::states::run(t.ctx, {"CORE", false}); }),
              (Chain{"list states for CORE", "decode state value: invalid type: string \"no\", expected a boolean"}));
    EXPECT_EQ(t.out(), "");
}

// The arguments are short name, enabled-only filter and JSON flag. The TYPE cell goes through
// short_processor_type, and the disabled 174-1 shows a blank ENABLED cell.
TEST_F(ProjectRead, VcsListTableFilterAndJson) {
    project::vcs_list::run(t.ctx, {"CORE", false, false});
    EXPECT_EQ(t.out(), R"(+-------+---------------------------+-----------------------+---------+--------+
| ID    | SERVER URL                | PATH                  | ENABLED | TYPE   |
+==============================================================================+
| 174-0 | https://gitea.example.com | acme/core             | yes     | Gitea  |
|-------+---------------------------+-----------------------+---------+--------|
| 174-1 | https://github.com/       | acme/core-mirror      |         | GitHub |
|-------+---------------------------+-----------------------+---------+--------|
| 174-2 | https://gitea.example.com | acme/core-experiments | yes     | Gitea  |
+-------+---------------------------+-----------------------+---------+--------+
)");

    TestContext json(server);
    // With the filter on, 174-1 is dropped because it is disabled. Committers are flattened to a
    // name, and the server is flattened to serverUrl and serverId.
    project::vcs_list::run(json.ctx, {"CORE", true, true});
    EXPECT_EQ(json.out(), R"([
  {
    "id": "174-0",
    "$type": "GiteaChangesProcessor",
    "enabled": true,
    "path": "acme/core",
    "branchSpecification": "+:refs/heads/*",
    "committers": "Developers",
    "serverUrl": "https://gitea.example.com",
    "serverId": "173-0"
  },
  {
    "id": "174-2",
    "$type": "GiteaChangesProcessor",
    "enabled": true,
    "path": "acme/core-experiments",
    "branchSpecification": "+:refs/heads/wip/*",
    "committers": "All Users",
    "serverUrl": "https://gitea.example.com",
    "serverId": "173-0"
  }
]
)");
}

// Once every CORE processor is disabled, the enabled-only filter leaves nothing. That result is
// reported the same way as a project with no processors: a sentence in text form and [] in JSON
// form.
TEST_F(ProjectRead, VcsListEmptyForms) {
    server.with_store([](fake_youtrack::Store& s) {
        for (auto& p : s.vcs_processors)
            if (p["project"]["shortName"] == "CORE") p["enabled"] = false;
    });
    project::vcs_list::run(t.ctx, {"BARE", false, false});
    project::vcs_list::run(t.ctx, {"CORE", true, false});
    project::vcs_list::run(t.ctx, {"BARE", false, true});
    project::vcs_list::run(t.ctx, {"CORE", true, true});
    EXPECT_EQ(t.out(), "No VCS integration configured for BARE.\nNo VCS integration configured for CORE.\n[]\n[]\n");
}

// The context and the not-found message both repeat the short name exactly as given, inner space
// included.
TEST_F(ProjectRead, VcsListFailureCarriesTheShortNameAsTyped) {
    EXPECT_EQ(failure([&] { project::vcs_list::run(t.ctx, {"co re", false, false}); }),
              (Chain{"list VCS processors for co re", "project 'co re' not found"}));
}

// The arguments are short name, processor id and JSON flag. The text form shows the full $type,
// unlike the list's short form, and an empty branch specification leaves its value blank.
TEST_F(ProjectRead, VcsShowLinesJsonAndUnknownId) {
    project::vcs_show::run(t.ctx, {"CORE", "174-1", false});
    EXPECT_EQ(t.out(),
              "id:                  174-1\n"
              "type:                GitHubChangesProcessor\n"
              "enabled:             no\n"
              "server url:          https://github.com/\n"
              "server id:           173-1\n"
              "path:                acme/core-mirror\n"
              "branch specification: \n"
              "committers:          All Users\n");

    TestContext json(server);
    project::vcs_show::run(json.ctx, {"CORE", "174-0", true});
    EXPECT_EQ(json.out(), R"({
  "id": "174-0",
  "$type": "GiteaChangesProcessor",
  "enabled": true,
  "path": "acme/core",
  "branchSpecification": "+:refs/heads/*",
  "committers": "Developers",
  "serverUrl": "https://gitea.example.com",
  "serverId": "173-0"
}
)");

    // An unknown id fails under the "show VCS processor" context. So does an id that exists only
    // on another project: 174-0 belongs to CORE, not to Core.
    EXPECT_EQ(failure([&] { project::vcs_show::run(t.ctx, {"CORE", "174-9", false}); }),
              (Chain{"show VCS processor 174-9 for CORE", "VCS processor '174-9' not found on project 'CORE'"}));
    EXPECT_EQ(failure([&] { project::vcs_show::run(t.ctx, {"Core", "174-0", false}); }),
              (Chain{"show VCS processor 174-0 for Core", "VCS processor '174-0' not found on project 'Core'"}));
}

// Control bytes in service text are shown in caret form in the show lines, the vcs show lines and
// the vcs table cells alike. Afterwards no raw ESC or CR remains anywhere in the output.
TEST_F(ProjectRead, ServiceTextIsShownWithControlsVisible) {
    server.with_store([](fake_youtrack::Store& s) {
        // projects[10] is CORE, the first project after the ten numbered ones.
        s.projects[10].data["name"] = "Core\x1b[2J";
        s.vcs_processors[0]["path"] = "acme/\rcore";
    });
    project::show::run(t.ctx, {"CORE", false});
    project::vcs_show::run(t.ctx, {"CORE", "174-0", false});
    project::vcs_list::run(t.ctx, {"CORE", false, false});
    EXPECT_NE(t.out().find("name:        Core^[[2J\n"), std::string::npos) << t.out();
    EXPECT_NE(t.out().find("path:                acme/^Mcore\n"), std::string::npos) << t.out();
    EXPECT_NE(t.out().find("| acme/^Mcore "), std::string::npos) << t.out();
    EXPECT_EQ(t.out().find_first_of("\x1b\r"), std::string::npos);
}

// Quiet and dry-run do not silence read commands. Both empty-result sentences still print.
TEST_F(ProjectRead, ReadsIgnoreQuietAndDryRun) {
    tolv::testing::TestContextOptions options;
    options.globals.quiet = true;
    options.globals.dry_run = true;
    TestContext q(server, options);
    project::states::run(q.ctx, {"Core", false});
    project::vcs_list::run(q.ctx, {"BARE", false, false});
    EXPECT_EQ(q.out(), "No State values defined for Core.\nNo VCS integration configured for BARE.\n");
}

}  // namespace
