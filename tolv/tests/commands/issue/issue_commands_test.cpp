// The issue change commands in-process against the fake server: lines, envelopes, quiet and
// dry-run modes, argument checks, error contexts and the requests each command sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <streambuf>
#include <string>
#include <vector>

#include "commands/issue/issue.hpp"
#include "fake_youtrack/server.hpp"
#include "support/failure.hpp"
#include "support/requests.hpp"
#include "support/test_context.hpp"
#include "youtrack_client/error.hpp"

namespace {

namespace cli = tolv::cli;
namespace issue = tolv::commands::issue;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fault;
using fake_youtrack::Fixture;
using fake_youtrack::Store;
using tolv::commands::Context;
using tolv::testing::failure;
using tolv::testing::TestContext;
using tolv::testing::TestContextOptions;
using tolv::testing::writes;

using Command = std::function<void(Context&)>;

// Builds options for one run: dry_run and quiet go into the global flags, and input becomes the
// text the command reads as standard input. Tests below feed confirmation answers and '-' body
// files through it.
TestContextOptions modes(bool dry_run, bool quiet, std::string input = {}) {
    TestContextOptions o;
    o.globals.dry_run = dry_run;
    o.globals.quiet = quiet;
    o.input = std::move(input);
    return o;
}

// Each factory returns a closure that captures its arguments by copy ([=]) and always targets
// DEMO-1. One Command can then be run again against a fresh server and context on every loop
// iteration.
Command comment(std::vector<std::string> words, bool json = false) {
    return [=](Context& c) { issue::comment::run(c, {.issue_id = "DEMO-1", .text = words, .json = json}); };
}
Command tag_add(std::string tag, bool json = false) {
    return [=](Context& c) { issue::tag_add::run(c, {.issue_id = "DEMO-1", .tag = tag, .json = json}); };
}
Command tag_remove(std::string tag, bool json = false) {
    return [=](Context& c) { issue::tag_remove::run(c, {.issue_id = "DEMO-1", .tag = tag, .json = json}); };
}
Command set_state(std::vector<std::string> words, bool json = false) {
    return [=](Context& c) { issue::set_state::run(c, {.issue_id = "DEMO-1", .state = words, .json = json}); };
}
Command set_field(std::string field, std::vector<std::string> words, bool json = false) {
    return [=](Context& c) {
        issue::set_field::run(c, {.issue_id = "DEMO-1", .field = field, .value = words, .json = json});
    };
}
// Minutes is unsigned, so zero is the only non-positive value a caller can pass; the
// argument-check tests use 0 to trigger the "must be a positive integer" message.
Command set_estimation(std::uint32_t minutes, bool json = false) {
    return [=](Context& c) { issue::set_estimation::run(c, {.issue_id = "DEMO-1", .minutes = minutes, .json = json}); };
}

// Text lines of each mutation, real and dry run; quiet mode silences both.
TEST(IssueCommands, StatusAndDryRunLines) {
    // One row per mutation: line is what a real run prints, and dry_line is what a dry run prints
    // instead.
    struct Row {
        Command run;
        std::string line;
        std::string dry_line;
    };
    const std::vector<Row> rows = {
        {comment({"looks", "good"}), "Comment added to DEMO-1.\n", "DRY-RUN: would POST a comment to DEMO-1: looks good\n"},
        {tag_add("needs review"), "Tagged DEMO-1 with `needs review`.\n",
         "DRY-RUN: would tag DEMO-1 with `needs review`.\n"},
        {tag_remove("needs review"), "Removed `needs review` from DEMO-1.\n",
         "DRY-RUN: would remove tag `needs review` from DEMO-1.\n"},
        {set_state({"In", "Progress"}), "State updated for DEMO-1 -> In Progress.\n",
         "DRY-RUN: would set state of DEMO-1 to In Progress.\n"},
        {set_field("Priority", {"Critical"}), "Priority updated for DEMO-1 -> Critical.\n",
         "DRY-RUN: would set Priority on DEMO-1 to Critical.\n"},
        {set_estimation(90), "Estimation updated for DEMO-1 -> 90 minutes.\n",
         "DRY-RUN: would set estimation of DEMO-1 to 90 minutes.\n"},
    };
    // Every row runs under all four combinations of dry_run and quiet, which is 6 rows × 2 × 2 =
    // 24 runs. Each run gets a new server, so the write count starts at zero.
    for (const auto& row : rows) {
        for (bool dry_run : {false, true}) {
            for (bool quiet : {false, true}) {
                FakeYouTrack server(Fixture::basic());
                TestContext t(server, modes(dry_run, quiet));
                row.run(t.ctx);
                // Quiet takes precedence over dry run, so a quiet dry run prints nothing at all,
                // not even the DRY-RUN line.
                EXPECT_EQ(t.out(), quiet ? "" : dry_run ? row.dry_line : row.line);
                // Quiet only silences output: a quiet real run still sends exactly one write. A
                // dry run sends none, whether quiet or not.
                EXPECT_EQ(writes(server).size(), dry_run ? 0u : 1u) << row.line;
            }
        }
    }
}

// Every run here is quiet, yet the JSON envelope is still printed, so quiet does not suppress
// --json output. The same envelope shape is expected with dry_run set to true and to false.
TEST(IssueCommands, EnvelopesUnderJson) {
    struct Row {
        Command run;
        std::string own;  // the action's keys as pretty JSON lines
        // head is the value expected under the "action" key, the subcommand's name.
        std::string head;
    };
    const std::vector<Row> rows = {
        {comment({"a", "b"}, true), "  \"text\": \"a b\",\n", "comment"},
        {tag_add("x", true), "  \"tag\": \"x\",\n", "tag-add"},
        {tag_remove("x", true), "  \"tag\": \"x\",\n", "tag-remove"},
        {set_state({"Fixed"}, true), "  \"state\": \"Fixed\",\n", "set-state"},
        {set_field("Priority", {"Critical"}, true), "  \"field\": \"Priority\",\n  \"value\": \"Critical\",\n",
         "set-field"},
        {set_estimation(90, true), "  \"minutes\": 90,\n", "set-estimation"},
    };
    for (const auto& row : rows) {
        for (bool dry_run : {false, true}) {
            FakeYouTrack server(Fixture::basic());
            TestContext t(server, modes(dry_run, /*quiet=*/true));
            row.run(t.ctx);
            // The envelope keys come in a fixed order: issue, action, the action's own keys,
            // dry_run, ok. Each own string ends in ",\n" so that it splices between action and
            // dry_run.
            EXPECT_EQ(t.out(), "{\n  \"issue\": \"DEMO-1\",\n  \"action\": \"" + row.head + "\",\n" + row.own +
                                   "  \"dry_run\": " + (dry_run ? "true" : "false") + ",\n  \"ok\": true\n}\n");
        }
    }
}

// Each bad argument must fail with a single message, print nothing and send no request, whether or
// not the run is a dry run. The checks therefore happen before the dry-run branch and before any
// service call.
TEST(IssueCommands, ArgumentChecksComeBeforeTheDryRunTest) {
    struct Row {
        Command run;
        std::string message;
    };
    // Whitespace-only values such as " " and "\t" count as empty. For set_field(" ", {" "}) the
    // value message wins over the field-name message, so the value is checked first. An update
    // with no field options at all is an error.
    const std::vector<Row> rows = {
        {comment({}), "comment text is required: pass it positionally or via --comment-file"},
        {set_state({" ", "\t"}), "state value is required"},
        {set_field(" ", {" "}), "value is required"},
        {set_field(" ", {"x"}), "field name is required"},
        {set_estimation(0), "minutes must be a positive integer"},
        {[](Context& c) { issue::apply::run(c, {.issue_ids = {"DEMO-1"}, .command = "  "}); }, "--command is required"},
        {[](Context& c) { issue::apply::run(c, {.issue_ids = {}, .command = "tag x"}); },
         "at least one issue id is required"},
        {[](Context& c) { issue::update::run(c, {.issue_id = "DEMO-1"}); },
         "no fields to update: pass --summary, --description, --description-file, --state, --priority, --type, or "
         "--assignee"},
    };
    for (const auto& row : rows) {
        for (bool dry_run : {false, true}) {
            FakeYouTrack server(Fixture::basic());
            TestContext t(server, modes(dry_run, false));
            // failure collects the error chain as a list of messages. Argument errors are
            // one-element chains with no context wrapped around them.
            EXPECT_EQ(failure([&] { row.run(t.ctx); }), std::vector<std::string>{row.message});
            EXPECT_EQ(t.out(), "");
            // requests() rather than writes(): not even a read reaches the server.
            EXPECT_TRUE(server.requests().empty());
        }
    }
}

TEST(IssueCommands, FailedRequestsCarryTheirContext) {
    // Each row's own write fails: a 500 where the fake would accept it, a 400 from the
    // command endpoint.
    struct Row {
        // method and path name the endpoint given a fault. context is the outermost message
        // expected in the resulting chain.
        Command run;
        std::string method;
        std::string path;
        std::string context;
    };
    // An update with only a state goes through /api/commands. An update with a summary and a state
    // fails at the field POST first, so its context is "update top-level fields".
    const std::vector<Row> rows = {
        {comment({"x"}), "POST", "/api/issues/DEMO-1/comments", "add comment"},
        {set_state({"Nope"}), "POST", "/api/issues/DEMO-1", "update state"},
        {set_field("Priority", {"Nope"}), "POST", "/api/issues/DEMO-1", "set Priority on DEMO-1"},
        {tag_add("x"), "POST", "/api/commands", "apply `tag x` to DEMO-1"},
        {tag_remove("x"), "POST", "/api/commands", "apply `remove tag x` to DEMO-1"},
        {[](Context& c) { issue::apply::run(c, {.issue_ids = {"DEMO-1", "DEMO-2"}, .command = "frobnicate"}); }, "POST",
         "/api/commands", "apply `frobnicate`"},
        {[](Context& c) { issue::delete_::run(c, {.issue_id = "DEMO-1", .yes = true}); }, "DELETE", "/api/issues/DEMO-1",
         "delete DEMO-1"},
        {[](Context& c) { issue::update::run(c, {.issue_id = "DEMO-1", .state = "Nope"}); }, "POST", "/api/commands",
         "apply command `state Nope`"},
        {[](Context& c) { issue::update::run(c, {.issue_id = "DEMO-1", .summary = "S", .state = "Fixed"}); }, "POST",
         "/api/issues/DEMO-1", "update top-level fields"},
        {set_estimation(30), "POST", "/api/issues/DEMO-1", "update estimation"},
    };
    for (const auto& row : rows) {
        FakeYouTrack server(Fixture::basic());
        // Rows aimed at /api/commands get a 400; every other endpoint gets a 500.
        const int status = row.path == "/api/commands" ? 400 : 500;
        // Makes the fake answer this method and path with the chosen status, so the command's own
        // write is the request that fails.
        server.fault(row.method, row.path, Fault::status_code(status));
        TestContext t(server);
        const auto chain = failure([&] { row.run(t.ctx); });
        // Exactly two layers are expected: the command's context, then the HTTP cause. For example
        // ["add comment", "HTTP 500 ..."].
        ASSERT_EQ(chain.size(), 2u) << row.context;
        EXPECT_EQ(chain[0], row.context);
        // Only the start is compared, "HTTP 500 " or "HTTP 400 ", because the rest of the cause is
        // text from the response.
        EXPECT_TRUE(chain[1].starts_with("HTTP " + std::to_string(status) + " ")) << chain[1];
        EXPECT_EQ(t.out(), "");
    }
}

// A configuration file that has a url but no token must make every issue subcommand fail with the
// same chain. That includes the read-only get_field and dry runs.
TEST(IssueCommands, ConfigurationWithoutTokenFailsEverySubcommandAlsoInDryRun) {
    FakeYouTrack server(Fixture::basic());
    const std::vector<Command> runs = {
        comment({"x"}), tag_add("x"), tag_remove("x"), set_state({"Fixed"}), set_field("Priority", {"Major"}),
        set_estimation(5),
        [](Context& c) { issue::create::run(c, {.project = "DEMO", .summary = "S"}); },
        [](Context& c) { issue::update::run(c, {.issue_id = "DEMO-1", .summary = "S"}); },
        [](Context& c) { issue::delete_::run(c, {.issue_id = "DEMO-1"}); },
        [](Context& c) { issue::apply::run(c, {.issue_ids = {"DEMO-1"}, .command = "tag x"}); },
        [](Context& c) { issue::get_field::run(c, {.issue_id = "DEMO-1", .field = "State"}); },
        [](Context& c) { issue::daily_sync::run(c, {.issue_id = "DEMO-1", .comment = "c"}); },
    };
    // A sandbox directory holds the partial configuration, which contains only the fake server's
    // url line.
    tolv::testing::Sandbox home;
    tolv::testing::write_file(home.dir() / "partial.yml", "url: " + server.base_url() + "\n");
    for (bool dry_run : {false, true}) {
        TestContextOptions options = modes(dry_run, false);
        // The context is built from the partial file named in globals.config, with with_instance
        // turned off.
        options.with_instance = false;
        options.globals.config = home.dir() / "partial.yml";
        std::vector<std::string> expected;
        {
            TestContext t(server, options);
            // The reference chain comes from asking the context for a client directly. The context
            // lives in its own block so it is destroyed before the subcommand runs begin.
            expected = failure([&] { t.ctx.client(); });
        }
        ASSERT_FALSE(expected.empty());
        // The reference error must mention the token, so the comparison below is against a token
        // failure and not some other configuration error.
        EXPECT_NE(expected[0].find("token"), std::string::npos) << expected[0];
        for (const auto& run : runs) {
            TestContext t(server, options);
            // An identical chain from every subcommand shows that each one obtains the client
            // before doing anything else, dry run included.
            EXPECT_EQ(failure([&] { run(t.ctx); }), expected);
            EXPECT_EQ(t.out(), "");
        }
    }
    // Across both modes and all twelve subcommands the server saw no request, neither read nor
    // write.
    EXPECT_TRUE(server.requests().empty());

    // The minutes are checked before the configuration is looked at.
    TestContextOptions options;
    // The default options name no config file. The set_estimation(0) run below still fails on the
    // minutes, because they are checked before the configuration is consulted.
    options.with_instance = false;
    TestContext t(server, options);
    EXPECT_EQ(failure([&] { set_estimation(0)(t.ctx); }), std::vector<std::string>{"minutes must be a positive integer"});
}

// The router must load the configuration before dispatching, and it must route nested and flat
// subcommands alike.
TEST(IssueCommands, RouterLoadsTheConfigurationFirstAndRoutesEverySubcommand) {
    FakeYouTrack server(Fixture::basic());
    TestContextOptions options;
    // An instance name that the configuration does not define. The error is expected to name it,
    // and it surfaces even though Inspect itself would only read.
    options.globals.instance = "nowhere";
    TestContext missing(server, options);
    const auto chain = failure([&] { issue::run(missing.ctx, {cli::IssueCommands::Inspect{{.issue_id = "DEMO-1"}}}); });
    ASSERT_FALSE(chain.empty());
    EXPECT_NE(chain[0].find("nowhere"), std::string::npos) << chain[0];

    TestContext t(server);
    // Attachment carries a nested subcommand value, so it is built in two steps rather than
    // inline.
    cli::IssueCommands::Attachment attachments;
    attachments.subcommand.value = cli::IssueAttachmentCommands::List{{.issue_id = "DEMO-2"}};
    issue::run(t.ctx, {attachments});
    issue::run(t.ctx, {cli::IssueCommands::SetState{{.issue_id = "DEMO-2", .state = {"Fixed"}}}});
    // Both routed runs share one context, so their lines are concatenated in call order.
    EXPECT_EQ(t.out(), "No attachments on DEMO-2.\nState updated for DEMO-2 -> Fixed.\n");
}

// With --json and quiet, create prints the created issue object instead of an envelope. DEMO-4 is
// the next id the fake hands out.
TEST(IssueCreate, JsonQuietPrintsTheCreatedIssueOnly) {
    FakeYouTrack server(Fixture::basic());
    TestContext t(server, modes(false, true));
    issue::create::run(t.ctx, {.project = "DEMO", .summary = "New one", .issue_type = "Bug", .json = true});
    EXPECT_TRUE(t.out().starts_with("{\n  \"idReadable\": \"DEMO-4\",\n  \"summary\": \"New one\",\n")) << t.out();
    EXPECT_TRUE(t.out().ends_with("}\n"));
    // The requested issue type appears among the returned custom fields as the "Type" entry.
    EXPECT_NE(t.out().find("\"name\": \"Type\""), std::string::npos);
}

// A dry run prints its plan even for an unknown project and a blank summary. Only a real run asks
// the service, whose errors come wrapped under "create issue".
TEST(IssueCreate, ChecksOfTheServiceSideComeOnlyWithARealRun) {
    FakeYouTrack server(Fixture::basic());
    {
        TestContext t(server, modes(true, false));
        // Although json is set, the dry run prints the text plan line rather than JSON.
        issue::create::run(t.ctx, {.project = "NOPE", .summary = "  ", .json = true});
        EXPECT_EQ(t.out(), "DRY-RUN: would POST /api/issues for project 'NOPE' with summary '  '\n");
    }
    {
        TestContext t(server);
        EXPECT_EQ(failure([&] { issue::create::run(t.ctx, {.project = "NOPE", .summary = "  "}); }),
                  (std::vector<std::string>{"create issue", "summary is required"}));
        EXPECT_EQ(failure([&] { issue::create::run(t.ctx, {.project = "NOPE", .summary = "S"}); }),
                  (std::vector<std::string>{"create issue", "project 'NOPE' not found"}));
    }
    // Neither failing real run produced a write, so the issue was never posted.
    EXPECT_TRUE(writes(server).empty());
}

// The fake accepts the POST but returns summary as the number 7, so decoding the answer fails
// after the issue already exists on the service side.
TEST(IssueCreate, UnreadableAnswerSaysTheIssueMayExist) {
    FakeYouTrack server(Fixture::basic());
    server.fault("POST", "/api/issues",
                 Fault::raw(200, {{"Content-Type", "application/json"}}, R"({"idReadable":"DEMO-9","summary":7})"));
    TestContext t(server);
    const auto chain = failure([&] { issue::create::run(t.ctx, {.project = "DEMO", .summary = "S"}); });
    // The chain has four layers: the command context, the warning that the issue may exist, the
    // decode context with the request URL, and the JSON library's type error.
    ASSERT_EQ(chain.size(), 4u);
    EXPECT_EQ(chain[0], "create issue");
    EXPECT_EQ(chain[1],
              "the service accepted the new issue but its answer could not be read; look for it before creating it "
              "again");
    EXPECT_TRUE(chain[2].starts_with("decode response from " + server.base_url() + "/api/issues?fields=")) << chain[2];
    EXPECT_NE(chain[3].find("invalid type: integer `7`, expected a string"), std::string::npos) << chain[3];
    EXPECT_EQ(t.out(), "");
}

TEST(IssueCreate, DescriptionFromStandardInput) {
    FakeYouTrack server(Fixture::basic());
    TestContext t(server, modes(false, false, "line one\nline two\n"));
    // description_file "-" takes precedence over the inline description, so "ignored" is never
    // sent.
    issue::create::run(t.ctx, {.project = "DEMO", .summary = "S", .description = "ignored", .description_file = "-"});
    EXPECT_EQ(t.out(), "Created DEMO-4: S\n");
    auto posts = server.requests_for("/api/issues?");
    ASSERT_EQ(posts.size(), 1u);
    // The body holds the standard-input text verbatim, trailing newline included.
    EXPECT_NE(posts[0].body.find(R"("description":"line one\nline two\n")"), std::string::npos) << posts[0].body;
}

// The helper joins the present options into one command: "state X", "priority X", "type X" and
// "for login". Empty strings are skipped, and values are not trimmed, so " Bug" yields two spaces
// after "type". All empty gives "".
TEST(IssueUpdate, FieldCommandText) {
    using A = cli::IssueUpdateArgs;
    EXPECT_EQ(issue::update::build_field_command(A{.state = "In Progress", .assignee = "alice"}),
              "state In Progress for alice");
    EXPECT_EQ(issue::update::build_field_command(A{.state = "", .priority = "Major", .issue_type = " Bug"}),
              "priority Major type  Bug");
    EXPECT_EQ(issue::update::build_field_command(A{.priority = ""}), "");
}

// The dry-run plan lists one line per request a real run would send. The real runs then check the
// targets, bodies and the order in which they are sent.
TEST(IssueUpdate, RequestsOutputAndDryRunPlan) {
    FakeYouTrack server(Fixture::basic());
    {
        TestContext t(server, modes(true, false));
        issue::update::run(t.ctx, {.issue_id = "DEMO-1", .summary = "S", .description = "d", .state = "In Progress"});
        EXPECT_EQ(t.out(),
                  "DRY-RUN: would update DEMO-1\n"
                  "  - POST /api/issues/DEMO-1 with new summary\n"
                  "  - POST /api/issues/DEMO-1 with new description\n"
                  "  - POST /api/commands with `state In Progress`\n");
    }
    // Printing the dry-run plan contacted the server not at all.
    EXPECT_TRUE(server.requests().empty());
    {
        TestContext t(server);
        // Summary goes in the field POST. State and assignee are merged into a single command, so
        // exactly two writes are sent, the field POST first.
        issue::update::run(t.ctx, {.issue_id = "DEMO-1", .summary = "S", .state = "In Progress", .assignee = "alice"});
        EXPECT_EQ(t.out(), "Updated DEMO-1.\n");
    }
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].target,
              "/api/issues/DEMO-1?fields=idReadable,summary,customFields(name,value(login,fullName,presentation,name))");
    EXPECT_EQ(reqs[0].body, R"({"summary":"S"})");
    EXPECT_EQ(reqs[1].target, "/api/commands");
    EXPECT_EQ(reqs[1].body, R"({"query":"state In Progress for alice","issues":[{"idReadable":"DEMO-1"}]})");

    server.clear_requests();
    {
        TestContext t(server);
        // An option given as an empty string still counts as given. The call succeeds with nothing
        // to send, unlike an update with no options at all, which the argument checks reject.
        issue::update::run(t.ctx, {.issue_id = "DEMO-1", .state = ""});
        EXPECT_EQ(t.out(), "Updated DEMO-1.\n");
    }
    {
        TestContext t(server, modes(false, true));
        // The JSON result reports an empty command and both flags false. It is still printed
        // although quiet is set.
        issue::update::run(t.ctx, {.issue_id = "DEMO-1", .priority = "", .json = true});
        EXPECT_EQ(t.out(),
                  "{\n  \"id\": \"DEMO-1\",\n  \"command\": \"\",\n  \"summary_updated\": false,\n"
                  "  \"description_updated\": false\n}\n");
    }
    // Neither of the two empty updates above sent any request.
    EXPECT_TRUE(server.requests().empty());
    {
        TestContext t(server, modes(false, false, ""));
        // Empty standard input yields an empty description, which is still posted and reported as
        // updated.
        issue::update::run(t.ctx, {.issue_id = "DEMO-1", .description_file = "-", .json = true});
        EXPECT_NE(t.out().find("\"description_updated\": true"), std::string::npos);
    }
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body, R"({"description":""})");
}

// The field POST fails with a 500, so the command POST for the state is never sent and only one
// write is recorded.
TEST(IssueUpdate, FailedFieldPostSendsNoCommand) {
    FakeYouTrack server(Fixture::basic());
    server.fault("POST", "/api/issues/DEMO-1", Fault::status_code(500));
    TestContext t(server);
    const auto chain = failure([&] { issue::update::run(t.ctx, {.issue_id = "DEMO-1", .summary = "S", .state = "Fixed"}); });
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain[0], "update top-level fields");
    EXPECT_EQ(writes(server).size(), 1u);
}

// y and yes are accepted in any case, surrounded by any whitespace, including CRLF, non-breaking
// and ideographic spaces. Only the first line counts, so "\ny\n" aborts, and empty input aborts
// too.
TEST(IssueDelete, ConfirmationAnswers) {
    struct Row {
        std::string input;
        bool proceeds;
    };
    const std::vector<Row> rows = {
        {"y\n", true}, {"Y", true}, {"yes\n", true}, {"  YeS \r\n", true}, {"\u00a0y\u3000\n", true},
        {"n\n", false}, {"\n", false}, {"", false}, {"yess\n", false}, {"ye\n", false}, {"no\n", false},
        {"\ny\n", false},
    };
    for (const auto& row : rows) {
        for (bool quiet : {false, true}) {
            FakeYouTrack server(Fixture::basic());
            TestContext t(server, modes(false, quiet, row.input));
            issue::delete_::run(t.ctx, {.issue_id = "DEMO-2"});
            const std::string question = "Delete issue DEMO-2? [y/N] ";
            if (row.proceeds) {
                // The question is printed even in quiet mode. Only the "Deleted" confirmation is
                // silenced.
                EXPECT_EQ(t.out(), question + (quiet ? "" : "Deleted issue DEMO-2.\n")) << row.input;
                EXPECT_EQ(writes(server), std::vector<std::string>{"DELETE /api/issues/DEMO-2"});
            } else {
                // "Aborted." is printed even in quiet mode, and no DELETE is sent.
                EXPECT_EQ(t.out(), question + "Aborted.\n") << row.input;
                EXPECT_TRUE(writes(server).empty()) << row.input;
            }
        }
    }
}

// A byte that is not valid UTF-8 in the answer fails as a read error rather than being treated as
// a refusal. By then the question has already been printed.
TEST(IssueDelete, AnswerThatIsNotUtf8IsAReadError) {
    FakeYouTrack server(Fixture::basic());
    TestContext t(server, modes(false, false, "y\xff\n"));
    EXPECT_EQ(failure([&] { issue::delete_::run(t.ctx, {.issue_id = "DEMO-2"}); }),
              (std::vector<std::string>{"read confirmation from stdin", "stream did not contain valid UTF-8"}));
    EXPECT_EQ(t.out(), "Delete issue DEMO-2? [y/N] ");
    EXPECT_TRUE(writes(server).empty());
}

// In a dry run the question is never asked, with or without yes, and the answer text is left
// unread. In a real run, yes skips the question.
TEST(IssueDelete, YesSkipsTheQuestionAndDryRunNeverAsks) {
    FakeYouTrack server(Fixture::basic());
    {
        TestContext t(server, modes(true, false, "y\n"));
        issue::delete_::run(t.ctx, {.issue_id = "DEMO-2", .yes = true});
        EXPECT_EQ(t.out(), "DRY-RUN: would DELETE /api/issues/DEMO-2\n");
    }
    {
        TestContext t(server, modes(true, false, "y\n"));
        issue::delete_::run(t.ctx, {.issue_id = "DEMO-2"});
        EXPECT_EQ(t.out(), "DRY-RUN: would DELETE /api/issues/DEMO-2\n");
    }
    EXPECT_TRUE(server.requests().empty());
    {
        TestContext t(server);
        issue::delete_::run(t.ctx, {.issue_id = "DEMO-2", .yes = true});
        EXPECT_EQ(t.out(), "Deleted issue DEMO-2.\n");
    }
    EXPECT_EQ(writes(server), std::vector<std::string>{"DELETE /api/issues/DEMO-2"});
}

// Comment text from empty standard input is rejected. Whitespace-only text given positionally is
// sent unchanged, unlike state values, which are trimmed. A file's text is sent verbatim.
TEST(IssueComment, TextSourcesAndChecks) {
    FakeYouTrack server(Fixture::basic());
    {
        TestContext t(server, modes(false, false, ""));
        EXPECT_EQ(failure([&] { issue::comment::run(t.ctx, {.issue_id = "DEMO-1", .comment_file = "-"}); }),
                  std::vector<std::string>{"comment text is required: pass it positionally or via --comment-file"});
    }
    {
        TestContext t(server);
        issue::comment::run(t.ctx, {.issue_id = "DEMO-1", .text = {"  "}});
        tolv::testing::write_file(t.sandbox.dir() / "c.md", "from\nfile");
        issue::comment::run(t.ctx, {.issue_id = "DEMO-1", .comment_file = (t.sandbox.dir() / "c.md").string()});
        // A file just over the bound is refused before more than the bound is read.
        const std::string huge = (t.sandbox.dir() / "huge.md").string();
        tolv::testing::write_file(huge, "x");
        // resize_file extends the one-byte file to 64 MiB plus one byte without writing its
        // contents, which is one byte past the limit.
        std::filesystem::resize_file(huge, 64 * 1024 * 1024 + 1);
        // os_error_text picks the platform's message for the error, errno on POSIX and the listed
        // Windows code otherwise. A directory is expected to fail with EISDIR or access denied.
        const std::vector<std::pair<std::string, std::string>> unreadable{
            {"no-such-file.md", tolv::testing::os_error_text(ENOENT, tolv::testing::windows_error::file_not_found)},
            {t.sandbox.dir().string(), tolv::testing::os_error_text(EISDIR, tolv::testing::windows_error::access_denied)},
            {huge, "file is larger than 64 MiB"},
        };
        for (const auto& [file, cause] : unreadable) {
            // Each unreadable source fails with the file named in the outer context and the cause
            // beneath it.
            EXPECT_EQ(failure([&] { issue::comment::run(t.ctx, {.issue_id = "DEMO-1", .comment_file = file}); }),
                      (std::vector<std::string>{"read body file '" + file + "'", cause}));
        }
    }
    auto posts = server.requests_for("/api/issues/DEMO-1/comments");
    // Only the whitespace comment and the file comment were posted. The failed reads sent nothing.
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].body, R"({"text":"  "})");
    EXPECT_EQ(posts[1].body, R"({"text":"from\nfile"})");
}

// A body read from a file or standard input loses the one byte-order mark that Windows editors
// and shells start it with, and nothing else.
TEST(IssueBodies, ALeadingByteOrderMarkIsNotPartOfTheText) {
    FakeYouTrack server(Fixture::basic());
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::string file_text;  // none: the text comes on standard input
        std::string input;
        std::function<void(Context&, const std::string& file)> run;
        std::string path;
        // sent is a fragment expected somewhere in the body. A create body also carries other
        // keys, so the tests search the body instead of comparing it whole.
        std::string sent;
    };
    const auto comment_from = [](Context& c, const std::string& file) {
        issue::comment::run(c, {.issue_id = "DEMO-1", .comment_file = file});
    };
    // CRLF line ends survive, and a second mark stays in the text. The same stripping applies to
    // standard input and to create and update descriptions.
    const std::vector<Case> cases = {
        {bom + "# Notes\r\nline\r\n", "", comment_from, "/api/issues/DEMO-1/comments", R"({"text":"# Notes\r\nline\r\n"})"},
        {bom + bom + "twice", "", comment_from, "/api/issues/DEMO-1/comments", R"({"text":")" + bom + R"(twice"})"},
        {"", bom + "piped", comment_from, "/api/issues/DEMO-1/comments", R"({"text":"piped"})"},
        {bom + "described", "",
         [](Context& c, const std::string& file) {
             issue::create::run(c, {.project = "DEMO", .summary = "S", .description_file = file});
         },
         "/api/issues?", R"("description":"described")"},
        {"", bom + "redescribed",
         [](Context& c, const std::string& file) {
             issue::update::run(c, {.issue_id = "DEMO-2", .description_file = file});
         },
         "/api/issues/DEMO-2?", R"({"description":"redescribed"})"},
    };
    // Requests are cleared on each pass, so each case counts only its own POST. An empty file_text
    // leaves file as "-", which means standard input.
    for (const auto& c : cases) {
        server.clear_requests();
        TestContext t(server, modes(false, false, c.input));
        std::string file = "-";
        if (!c.file_text.empty()) {
            file = (t.sandbox.dir() / "body.md").string();
            tolv::testing::write_file(file, c.file_text);
        }
        c.run(t.ctx, file);
        const auto posts = server.requests_for(c.path);
        ASSERT_EQ(posts.size(), 1u) << c.sent;
        EXPECT_NE(posts[0].body.find(c.sent), std::string::npos) << posts[0].body;
    }
}

// Standard input is bound like a body file, and refused when it holds more.
TEST(IssueBodies, StandardInputIsBoundLikeAFile) {
    // 64 MiB and one byte of text, made as it is read.
    class Endless : public std::streambuf {
    protected:
        // Each refill hands out up to 65536 'x' bytes and lowers left_ until it reaches zero.
        // 67108865 bytes are served as 1024 full pieces plus a final one-byte piece, then eof.
        int_type underflow() override {
            if (left_ == 0) return traits_type::eof();
            const std::size_t n = std::min(left_, sizeof piece_);
            left_ -= n;
            std::fill_n(piece_, n, 'x');
            setg(piece_, piece_, piece_ + n);
            return traits_type::to_int_type(piece_[0]);
        }

    private:
        // Starts at one byte over 64 MiB, so a reader that stops at the limit still sees that more
        // data follows.
        std::size_t left_ = 64 * 1024 * 1024 + 1;
        char piece_[65536];
    } endless;
    FakeYouTrack server(Fixture::basic());
    TestContext t(server);
    // Casting to std::ios reaches the basic_ios rdbuf setter, whatever rdbuf overloads the stream
    // type declares. endless is declared before t, so it outlives the context that reads from it.
    static_cast<std::ios&>(t.in_stream).rdbuf(&endless);
    EXPECT_EQ(failure([&] { issue::comment::run(t.ctx, {.issue_id = "DEMO-1", .comment_file = "-"}); }),
              (std::vector<std::string>{"read body from stdin", "standard input is larger than 64 MiB"}));
    // The oversized input is refused before any comment is posted.
    EXPECT_TRUE(writes(server).empty());
}

// Control characters are shown in caret notation in text lines: the escape byte appears as ^[
// rather than being sent to the terminal.
TEST(IssueComment, ServiceTextInLinesIsShownVisibly) {
    FakeYouTrack server(Fixture::basic());
    TestContext t(server, modes(true, false));
    issue::comment::run(t.ctx, {.issue_id = "DEMO-1", .text = {"a\x1b[2Jb"}});
    EXPECT_EQ(t.out(), "DRY-RUN: would POST a comment to DEMO-1: a^[[2Jb\n");
}

// Several issue ids share one command request. Ids keep the order given, and the command text is
// sent and echoed without trimming, leading space included.
TEST(IssueApply, OneRequestForAllIssues) {
    FakeYouTrack server(Fixture::basic());
    {
        TestContext t(server, modes(true, false));
        issue::apply::run(t.ctx, {.issue_ids = {"DEMO-1", "DEMO-2"}, .command = "tag x"});
        EXPECT_EQ(t.out(), "DRY-RUN: would POST /api/commands with `tag x` on 2 issue(s): DEMO-1, DEMO-2\n");
    }
    {
        TestContext t(server);
        issue::apply::run(t.ctx, {.issue_ids = {"DEMO-2", "DEMO-1"}, .command = " tag x"});
        EXPECT_EQ(t.out(), "Applied ` tag x` to DEMO-2, DEMO-1.\n");
    }
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].body, R"({"query":" tag x","issues":[{"idReadable":"DEMO-2"},{"idReadable":"DEMO-1"}]})");
}

// Stage is a state-typed field: the first guess is refused, the discovered type is accepted.
TEST(IssueSetField, SecondWriteWithTheDiscoveredTypeDecides) {
    Fixture f;
    f.project("STG", "Staged");
    // Stage is declared with type "state[1]" and the values Draft and Review. It is the
    // state-typed field that the first write's guessed type does not fit.
    f.project_field("STG", {{"name", "Stage"}, {"type", "state[1]"}, {"values", {{{"name", "Draft"}}, {{"name", "Review"}}}}});
    f.issue("STG", "Second").field("Stage", "Draft");
    FakeYouTrack server(f);
    TestContext t(server);
    issue::set_field::run(t.ctx, {.issue_id = "STG-1", .field = "Stage", .value = {"Review"}});
    EXPECT_EQ(t.out(), "Stage updated for STG-1 -> Review.\n");
    // Two writes are expected: the refused first attempt, then the retry with the discovered type.
    EXPECT_EQ(writes(server).size(), 2u);
}

TEST(IssueGetField, TextAndJson) {
    Fixture f = Fixture::basic();
    f.issue("DEMO", "No estimate").state("Open");
    FakeYouTrack server(f);
    {
        // get_field only reads, so dry run and quiet do not stop its output. A field with no value
        // prints an empty line.
        TestContext t(server, modes(true, true));
        issue::get_field::run(t.ctx, {.issue_id = "DEMO-1", .field = "State"});
        issue::get_field::run(t.ctx, {.issue_id = "DEMO-1", .field = "Assignee"});
        issue::get_field::run(t.ctx, {.issue_id = "DEMO-4", .field = "Estimation"});
        EXPECT_EQ(t.out(), "Open\nMe Myself\n\n");
    }
    {
        TestContext t(server);
        issue::get_field::run(t.ctx, {.issue_id = "DEMO-4", .field = "Estimation", .json = true});
        // An unset field gives null for value and raw, and an empty type.
        EXPECT_EQ(t.out(), "{\n  \"field\": \"Estimation\",\n  \"value\": null,\n  \"type\": \"\",\n  \"raw\": null\n}\n");
    }
    {
        TestContext t(server);
        issue::get_field::run(t.ctx, {.issue_id = "DEMO-1", .field = "State", .json = true});
        EXPECT_TRUE(t.out().starts_with("{\n  \"field\": \"State\",\n  \"value\": \"Open\",\n  \"type\": \"StateBundleElement\",\n"
                                        "  \"raw\": {\n"))
            << t.out();
    }
    TestContext t(server);
    // Field names match case-sensitively: "state" is not found although "State" exists.
    EXPECT_EQ(failure([&] { issue::get_field::run(t.ctx, {.issue_id = "DEMO-1", .field = "state"}); }),
              std::vector<std::string>{"custom field 'state' not found on DEMO-1"});
    // An unknown issue fails under the "fetch custom fields" context. Only that outer layer is
    // checked.
    EXPECT_EQ(failure([&] { issue::get_field::run(t.ctx, {.issue_id = "NOPE-1", .field = "State"}); }).at(0),
              "fetch custom fields");
}

// value_type returns $type only when the value is an object whose $type is a string. Numbers,
// arrays, null and plain strings give "".
TEST(IssueGetField, ValueType) {
    using J = nlohmann::ordered_json;
    EXPECT_EQ(issue::get_field::value_type(J::parse(R"({"$type":"User","login":"me"})")), "User");
    EXPECT_EQ(issue::get_field::value_type(J::parse(R"({"$type":7})")), "");
    EXPECT_EQ(issue::get_field::value_type(J::parse(R"([{"$type":"User"}])")), "");
    EXPECT_EQ(issue::get_field::value_type(J(nullptr)), "");
    EXPECT_EQ(issue::get_field::value_type(J("text")), "");
}

TEST(IssueDailySync, DryRunPlan) {
    FakeYouTrack server(Fixture::basic());
    {
        TestContext t(server, modes(true, false));
        issue::daily_sync::run(t.ctx, {.issue_id = "DEMO-1", .minutes = 30, .comment = "c", .state = "Fixed"});
        // The plan lists the minutes with the comment in parentheses, then the comment, then the
        // state, in that order.
        EXPECT_EQ(t.out(),
                  "DRY-RUN: would run daily sync for DEMO-1:\n- log 30 minutes (c)\n- add comment: c\n- set state to Fixed\n");
    }
    {
        TestContext t(server, modes(true, false));
        issue::daily_sync::run(t.ctx, {.issue_id = "DEMO-1", .minutes = 5});
        // Minutes of 0 with nothing else still prints the plan header in a dry run, with no steps
        // under it.
        issue::daily_sync::run(t.ctx, {.issue_id = "DEMO-1", .minutes = 0});
        EXPECT_EQ(t.out(),
                  "DRY-RUN: would run daily sync for DEMO-1:\n- log 5 minutes ()\n"
                  "DRY-RUN: would run daily sync for DEMO-1:\n");
    }
    {
        TestContext t(server, modes(true, true));
        issue::daily_sync::run(t.ctx, {.issue_id = "DEMO-1", .minutes = 5, .work = "w"});
        // Quiet suppresses the dry-run plan entirely.
        EXPECT_EQ(t.out(), "");
    }
    EXPECT_TRUE(server.requests().empty());
    TestContext t(server);
    // A real run given only work fails, because work alone is not one of the three actions.
    EXPECT_EQ(failure([&] { issue::daily_sync::run(t.ctx, {.issue_id = "DEMO-1", .work = "w"}); }),
              std::vector<std::string>{"nothing to do: provide --minutes, --comment, or --state"});
    EXPECT_EQ(t.out(), "");
}

}  // namespace
