// Linking issues and moving them into a sprint, in-process against the fake server: the
// link-type resolution, board and sprint choice, dry-run and quiet modes, envelopes, failures,
// and the commands sent.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/issue/issue.hpp"
#include "fake_youtrack/server.hpp"
#include "support/failure.hpp"
#include "support/requests.hpp"
#include "support/test_context.hpp"
#include "youtrack_client/error.hpp"

namespace {

namespace cli = tolv::cli;
namespace issue = tolv::commands::issue;
namespace models = youtrack_client::models;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fault;
using fake_youtrack::Fixture;
using tolv::testing::failure;
using tolv::testing::TestContext;
using tolv::testing::TestContextOptions;
using tolv::testing::writes_with_bodies;
using json = nlohmann::ordered_json;

// Collects the target of every GET the fake server has recorded, in the order sent, so a test can
// check which reads a command made; writes are checked separately through writes_with_bodies.
std::vector<std::string> reads(const FakeYouTrack& server) {
    std::vector<std::string> out;
    for (const auto& r : server.requests())
        if (r.method == "GET") out.push_back(r.target);
    return out;
}

// Builds context options for the two global switches; the tests pass (true, false) for a plain dry
// run and (true, true) for a quiet one.
TestContextOptions modes(bool dry_run, bool quiet) {
    TestContextOptions o;
    o.globals.dry_run = dry_run;
    o.globals.quiet = quiet;
    return o;
}

// The outward phrase goes into source_to_target and the inward phrase into target_to_source;
// nullopt stands for a type without that phrase.
models::IssueLinkType type(std::string name, std::optional<std::string> outward, std::optional<std::string> inward) {
    models::IssueLinkType t;
    t.name = std::move(name);
    t.source_to_target = std::move(outward);
    t.target_to_source = std::move(inward);
    return t;
}

// ---- link-type resolution -----------------------------------------------------------------

TEST(ResolveLinkVerb, PhrasesBeforeNamesInAnyLetterCase) {
    // The order of the types matters: when a word matches phrases of two types, the earlier type
    // wins, as the last case shows with Duplicate before Copy. ÄHNLICH has empty phrases, which
    // the cases show are treated like missing ones, so its lower-cased name becomes the verb.
    const std::vector<models::IssueLinkType> types = {
        type("Relates", "relates to", "relates to"),
        type("Parent", "parent of", "child of"),
        type("Depend", "depends on", "is required for"),
        type("Bare", std::nullopt, std::nullopt),
        type("ÄHNLICH", "", ""),
        type("child of", "is a child of", std::nullopt),  // a name that is another type's phrase
        type("Duplicate", "duplicates", "is duplicated by"),
        type("Copy", "is duplicated by", "duplicates"),
    };
    struct Case {
        std::string word;
        std::string verb;
    };
    // An empty expected verb marks a word that must fail to resolve instead of yielding a verb.
    const std::vector<Case> cases = {
        {"relates", "relates to"},             // the type name, given its outward phrase
        {"relates to", "relates to"},          // a phrase
        {"parent", "parent of"},               // type name
        {"PARENT OF", "parent of"},            // outward phrase, stored spelling
        {"Child Of", "child of"},              // inward phrase beats the type named "child of"
        {"  DEPENDS ON  ", "depends on"},      // trimmed
        {"is required for", "is required for"},
        {"bare", "bare"},                      // a name without phrases: the name in lower case
        {"ähnlich", ""},                       // only ASCII letters fold: no match
        {"ÄHNLICH", "ähnlich"},                // full lower-casing of the verb
        {"is duplicated by", "is duplicated by"},  // an earlier type's inward phrase wins over a later outward one
    };
    // Each word is resolved on its own, and streaming the word into the assertion names the
    // failing case in the report.
    for (const auto& c : cases) {
        if (c.verb.empty()) {
            EXPECT_FALSE(failure([&] { issue::link::resolve_link_verb(c.word, types); }).empty()) << c.word;
            continue;
        }
        EXPECT_EQ(issue::link::resolve_link_verb(c.word, types), c.verb) << c.word;
    }
}

TEST(ResolveLinkVerb, NothingMatching) {
    const std::vector<models::IssueLinkType> types = {type("Relates", "relates to", "relates to"),
                                                      type("Duplicate", "is duplicated by", "duplicates"),
                                                      type("Again", "relates to", std::nullopt)};
    // The message quotes the word as typed, spaces included, and lists only outward phrases,
    // sorted and deduplicated: Relates and Again both give "relates to", Duplicate gives "is
    // duplicated by", and its inward "duplicates" is left out.
    EXPECT_EQ(failure([&] { issue::link::resolve_link_verb(" blocks ", types); }),
              std::vector<std::string>{"link type ' blocks ' not found; available: is duplicated by, relates to"});
    // A type with no outward phrase and an empty inward one adds nothing to the list, so it reads
    // "(none)".
    EXPECT_EQ(failure([&] { issue::link::resolve_link_verb("blocks", {type("Bare", std::nullopt, "")}); }),
              std::vector<std::string>{"link type 'blocks' not found; available: (none)"});
    // A word of only a space and a tab is refused as empty, with its own message, before any type
    // is compared.
    EXPECT_EQ(failure([&] { issue::link::resolve_link_verb(" \t", types); }),
              std::vector<std::string>{"link type must not be empty"});
}

// ---- link and unlink ----------------------------------------------------------------------

cli::IssueLinkArgs link_args(std::string type, bool as_json = false) {
    cli::IssueLinkArgs a;
    a.issue_id = "DEMO-1";
    a.link_type = std::move(type);
    a.target_id = "DEMO-2";
    a.json = as_json;
    return a;
}

// The only read that link and unlink make: the first page, of up to 100, of the link-type list.
const std::string kLinkTypes =
    "/api/issueLinkTypes?fields=name,localizedName,sourceToTarget,targetToSource,directed&$top=100&$skip=0";

// Both runs share one server, so the unlink removes the link the first run made.
TEST(IssueLink, LinksAndUnlinksThroughTheResolvedVerb) {
    FakeYouTrack server(Fixture::basic());
    {
        TestContext t(server);
        issue::link::run(t.ctx, link_args("Depend"));
        EXPECT_EQ(t.out(), "Linked DEMO-1 depends on DEMO-2.\n");
    }
    {
        TestContext t(server);
        // " DEPEND" is trimmed and matched against the type name Depend regardless of case, giving
        // the same verb as the link.
        issue::unlink::run(t.ctx, link_args(" DEPEND"));
        EXPECT_EQ(t.out(), "Unlinked DEMO-1 depends on DEMO-2.\n");
    }
    // Linking sends the verb followed by the target as the command query; unlinking puts "remove"
    // in front. The issue is named by its readable id.
    EXPECT_EQ(writes_with_bodies(server),
              (std::vector<std::string>{
                  R"(POST /api/commands {"query":"depends on DEMO-2","issues":[{"idReadable":"DEMO-1"}]})",
                  R"(POST /api/commands {"query":"remove depends on DEMO-2","issues":[{"idReadable":"DEMO-1"}]})"}));
    // Each run fetches the link types once, two reads in all.
    EXPECT_EQ(reads(server), (std::vector<std::string>{kLinkTypes, kLinkTypes}));
    // After the unlink every link group of the store's first issue is empty, so the command
    // changed the server's state and did not only print.
    const auto links = server.with_store([](fake_youtrack::Store& s) { return s.issue_links(0); });
    for (const auto& g : links) EXPECT_TRUE(g["issues"].empty()) << g.dump();
}

TEST(IssueLink, DryRunAndQuietSendNoCommand) {
    FakeYouTrack server(Fixture::basic());
    {
        TestContext t(server, modes(true, false));
        // "Subtask Of" is missing from the outward phrases the failure below lists, so it resolves
        // through an inward phrase, and the command uses it in lower case.
        issue::unlink::run(t.ctx, link_args("Subtask Of"));
        EXPECT_EQ(t.out(), "DRY-RUN: would unlink DEMO-1 with `remove subtask of DEMO-2`.\n");
    }
    {
        TestContext t(server, modes(true, true));
        // Quiet together with --json still prints the envelope; link_type keeps the word given,
        // while verb and command carry what it resolved to.
        issue::link::run(t.ctx, link_args("relates", true));
        EXPECT_EQ(t.out(), R"({
  "issue": "DEMO-1",
  "action": "link",
  "link_type": "relates",
  "verb": "relates to",
  "command": "relates to DEMO-2",
  "target": "DEMO-2",
  "dry_run": true,
  "ok": true
}
)");
    }
    {
        TestContext t(server, modes(true, true));
        // Quiet without --json prints nothing at all.
        issue::link::run(t.ctx, link_args("relates"));
        EXPECT_EQ(t.out(), "");
    }
    EXPECT_TRUE(writes_with_bodies(server).empty());
    // A dry run still reads the link types, once per run, to resolve the verb; it only skips the
    // command.
    EXPECT_EQ(reads(server), (std::vector<std::string>{kLinkTypes, kLinkTypes, kLinkTypes}));
    // A word that resolves to nothing fails in a dry run too, after the one read.
    TestContext t(server, modes(true, false));
    // The available list here is the outward phrases of the basic fixture's link types.
    EXPECT_EQ(failure([&] { issue::link::run(t.ctx, link_args("blocks")); }).at(0),
              "link type 'blocks' not found; available: depends on, duplicates, parent for, relates to");
    EXPECT_TRUE(writes_with_bodies(server).empty());
}

TEST(IssueLink, Failures) {
    FakeYouTrack server(Fixture::basic());
    // Three 500 replies are queued for the link-type list.
    server.faults("GET", "/api/issueLinkTypes", {Fault::status_code(500), Fault::status_code(500), Fault::status_code(500)});
    TestContext t(server);
    auto error = failure([&] { issue::link::run(t.ctx, link_args("relates")); });
    // The failure chain has two parts: the context naming the read, then its cause.
    ASSERT_EQ(error.size(), 2u);
    EXPECT_EQ(error[0], "fetch /api/issueLinkTypes to resolve link-type verb");

    auto args = link_args("relates");
    // DEMO-99 is not in the fixture, so the link-type read succeeds and the fake rejects the
    // command with 400; the context names both the command and the issue.
    args.target_id = "DEMO-99";
    error = failure([&] { issue::link::run(t.ctx, args); });
    ASSERT_EQ(error.size(), 2u);
    EXPECT_EQ(error[0], "apply `relates to DEMO-99` to DEMO-1");
    EXPECT_TRUE(error[1].starts_with("HTTP 400 from ")) << error[1];
    // Neither failed run printed anything.
    EXPECT_EQ(t.out(), "");
}

// ---- sprint set ---------------------------------------------------------------------------

cli::IssueSprintSetArgs set_args(std::vector<std::string> ids, std::optional<std::string> board,
                                 std::optional<std::string> sprint, bool as_json = false) {
    // A board or sprint left as nullopt makes the command fall back to configuration or to the
    // board's current sprint, as the tests below show.
    cli::IssueSprintSetArgs a;
    a.issue_ids = std::move(ids);
    a.board = std::move(board);
    a.sprint = std::move(sprint);
    a.json = as_json;
    return a;
}

TEST(IssueSprintSet, MovesAllIssuesWithOneCommand) {
    FakeYouTrack server(Fixture::basic());
    TestContext t(server);
    // The issues are given out of order, and both the output and the command keep that order.
    issue::sprint_set::run(t.ctx, set_args({"DEMO-3", "DEMO-1", "DEMO-2"}, "Demo Board", "Sprint 1"));
    EXPECT_EQ(t.out(), "Sprint updated for DEMO-3, DEMO-1, DEMO-2 -> Sprint 1 (Demo Board).\n");
    // With both board and sprint given, no lookup read is made.
    EXPECT_TRUE(reads(server).empty());
    // One POST carries all three issues; board and sprint names go inside braces in the query, so
    // names with spaces stay whole.
    EXPECT_EQ(writes_with_bodies(server), (std::vector<std::string>{
                                  R"(POST /api/commands {"query":"Board {Demo Board} {Sprint 1}","issues":[)"
                                  R"({"idReadable":"DEMO-3"},{"idReadable":"DEMO-1"},{"idReadable":"DEMO-2"}]})"}));
}

TEST(IssueSprintSet, TheCurrentSprintOfTheConfiguredBoardInADryRun) {
    FakeYouTrack server(Fixture::basic());
    TestContext t(server, modes(true, false));
    t.sandbox.add_instance("test", server.base_url(), server.token(), true, "board_name: Demo Board\n");
    // A board of only a space counts as not given, so the configured board is used; with no
    // sprint, that board's current sprint, Sprint 2, is looked up.
    issue::sprint_set::run(t.ctx, set_args({"DEMO-1", "DEMO-3"}, " ", std::nullopt));
    EXPECT_EQ(t.out(), "DRY-RUN: would move DEMO-1, DEMO-3 to sprint Sprint 2 on board Demo Board.\n");
    EXPECT_TRUE(writes_with_bodies(server).empty());
    ASSERT_EQ(reads(server).size(), 2u);  // the boards, then that board's sprints
    EXPECT_TRUE(reads(server)[1].ends_with("/sprints?fields=id,name,isCurrent,start,finish,archived&$top=100&$skip=0"));

    TestContext j(server, modes(true, true));
    // The sprint comes from the configured default_sprint when --sprint is absent, while the board
    // comes from the argument.
    j.sandbox.add_instance("test", server.base_url(), server.token(), true, "default_sprint: Sprint 1\n");
    issue::sprint_set::run(j.ctx, set_args({"DEMO-1", "DEMO-3"}, "Demo Board", std::nullopt, true));
    EXPECT_EQ(j.out(), R"({
  "issues": [
    "DEMO-1",
    "DEMO-3"
  ],
  "action": "sprint-set",
  "board": "Demo Board",
  "sprint": "Sprint 1",
  "dry_run": true,
  "ok": true
}
)");
    EXPECT_TRUE(writes_with_bodies(server).empty());
}

TEST(IssueSprintSet, Failures) {
    Fixture f = Fixture::basic();
    // Two extra boards on the DEMO project: Empty has no sprints, and Odd has one sprint whose
    // name contains braces.
    f.board("Empty", {"DEMO"});
    f.board("Odd", {"DEMO"}).sprint("Next} tag pwned {x");
    FakeYouTrack server(f);
    struct Case {
        std::optional<std::string> board, sprint;
        std::vector<std::string> error;
    };
    // With no board argument, the default context has no board configured, so the first case fails
    // before any read. "Sprint 9" does not exist; that command is sent and the server rejects it.
    const std::vector<Case> cases = {
        {std::nullopt, "S", {"no board specified: pass --board <name> or set `config set board <name>`"}},
        {"Nope", std::nullopt, {"list sprints", "board 'Nope' not found"}},
        {"Empty", std::nullopt,
         {"could not determine current sprint for board 'Empty' (no sprints found); pass --sprint <name>"}},
        {"Odd", std::nullopt,
         {"apply sprint to issues", "sprint name 'Next} tag pwned {x' contains a brace, which a command cannot carry"}},
        {"Demo Board", "Sprint 9", {"apply sprint to issues"}},
    };
    for (const auto& c : cases) {
        TestContext t(server);
        const auto error = failure([&] { issue::sprint_set::run(t.ctx, set_args({"DEMO-1"}, c.board, c.sprint)); });
        ASSERT_GE(error.size(), c.error.size()) << c.board.value_or("-");
        // Only the leading parts listed in the case are compared, so whatever cause the server
        // adds after them is ignored. The cast turns the count into a signed iterator offset.
        EXPECT_EQ(std::vector<std::string>(error.begin(), error.begin() + static_cast<long>(c.error.size())), c.error);
        EXPECT_EQ(t.out(), "");
    }
    // Only the Sprint 9 case reaches a write. Every other case fails before sending, including the
    // braced sprint name, which is refused locally instead of being put into a command.
    EXPECT_TRUE(writes_with_bodies(server).size() == 1u && writes_with_bodies(server)[0].find("Sprint 9") != std::string::npos);
}

}  // namespace
