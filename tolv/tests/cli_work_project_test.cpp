// Records of the work, project, sprint and article commands.
#include <gtest/gtest.h>

#include <functional>

#include "cli_test_support.hpp"

namespace tolv::cli {
namespace {

using testing::held;
using testing::parsed;
using testing::run;
using Words = std::vector<std::string>;

using testing::Case;
using testing::run_cases;

// Each helper reaches through held<> from the top-level Commands variant to the subcommand variant
// of one command group, so a case can name the record it expects in one step.
const WorkCommands& work(const Cli& cli) { return held<Commands::Work>(cli.subcommand).subcommand; }
const ProjectCommands& project(const Cli& cli) { return held<Commands::Project>(cli.subcommand).subcommand; }
// vcs goes one level deeper: the Vcs alternative of ProjectCommands holds the ProjectVcsCommands
// variant itself.
const ProjectVcsCommands& vcs(const Cli& cli) { return held<ProjectCommands::Vcs>(project(cli)); }
const SprintCommands& sprint(const Cli& cli) { return held<Commands::Sprint>(cli.subcommand).subcommand; }
const ArticleCommands& article(const Cli& cli) { return held<Commands::Article>(cli.subcommand).subcommand; }

// run_cases takes pairs of argument lists and checks; each check runs against the Cli that its
// arguments parse to.
TEST(CliWork, Records) {
    run_cases({
        {{"work", "add", "ABC-1", "30", "fixed", "the", "login", "page"},
         [](const Cli& cli) {
             // Every word after the minutes becomes its own element, in order; the words are not
             // joined into one string.
             const auto& a = held<WorkCommands::Add>(work(cli));
             EXPECT_EQ(a.issue_id, "ABC-1");
             // minutes is unsigned, which is why the usage-error table rejects "thirty" and gives
             // "-5" no place as a value.
             EXPECT_EQ(a.minutes, 30u);
             EXPECT_EQ(a.description, (Words{"fixed", "the", "login", "page"}));
             // A flag that is left out reads as false.
             EXPECT_FALSE(a.json);
         }},
        {{"work", "add", "--json", "ABC-1", "0", "note"},
         [](const Cli& cli) {
             // Zero minutes is accepted. This case also shows that --json may come before the
             // positionals.
             EXPECT_EQ(held<WorkCommands::Add>(work(cli)).minutes, 0u);
             EXPECT_TRUE(held<WorkCommands::Add>(work(cli)).json);
         }},
        {{"work", "check"}, [](const Cli& cli) { EXPECT_FALSE(held<WorkCommands::Check>(work(cli)).date); }},
        {{"work", "check", "--date", "2024-01-31", "--json"},
         [](const Cli& cli) {
             // The date is kept as the text given; the parser does not check it as a date.
             EXPECT_EQ(held<WorkCommands::Check>(work(cli)).date, "2024-01-31");
             EXPECT_TRUE(held<WorkCommands::Check>(work(cli)).json);
         }},
        {{"work", "list", "ABC-1"}, [](const Cli& cli) { EXPECT_EQ(held<WorkCommands::List>(work(cli)).issue_id, "ABC-1"); }},
        {{"work", "delete", "ABC-1", "42-7", "-y", "--json"},
         [](const Cli& cli) {
             const auto& d = held<WorkCommands::Delete>(work(cli));
             // The work id stays text: "42-7" is not split or read as numbers.
             EXPECT_EQ(d.work_id, "42-7");
             // -y and --yes set the same field; giving both is a usage error in the table of the
             // other test.
             EXPECT_TRUE(d.yes);
             EXPECT_TRUE(d.json);
         }},
        {{"work", "delete", "ABC-1", "42-7"}, [](const Cli& cli) { EXPECT_FALSE(held<WorkCommands::Delete>(work(cli)).yes); }},
    });
}

TEST(CliProject, Records) {
    run_cases({
        {{"project", "list"}, [](const Cli& cli) { EXPECT_FALSE(held<ProjectCommands::List>(project(cli)).json); }},
        {{"project", "show", "ABC", "--json"},
         [](const Cli& cli) {
             EXPECT_EQ(held<ProjectCommands::Show>(project(cli)).short_name, "ABC");
             EXPECT_TRUE(held<ProjectCommands::Show>(project(cli)).json);
         }},
        {{"project", "states", "ABC"},
         [](const Cli& cli) { EXPECT_EQ(held<ProjectCommands::States>(project(cli)).short_name, "ABC"); }},
        {{"project", "vcs", "list", "ABC", "--enabled-only"},
         [](const Cli& cli) { EXPECT_TRUE(held<ProjectVcsCommands::List>(vcs(cli)).enabled_only); }},
        {{"project", "vcs", "show", "ABC", "98-1"},
         [](const Cli& cli) { EXPECT_EQ(held<ProjectVcsCommands::Show>(vcs(cli)).id, "98-1"); }},
        {{"project", "vcs", "add", "ABC", "--server", "https://git.example", "--path", "owner/repo"},
         [](const Cli& cli) {
             // A --branch-spec that is left out leaves that optional empty, and --disabled stays
             // off.
             const auto& a = held<ProjectVcsCommands::Add>(vcs(cli));
             EXPECT_EQ(a.server, "https://git.example");
             EXPECT_EQ(a.path, "owner/repo");
             EXPECT_FALSE(a.branch_spec);
             EXPECT_FALSE(a.disabled);
         }},
        {{"project", "vcs", "add", "ABC", "--path", "o/r", "--server", "s", "--branch-spec", "+:refs/heads/*",
          "--disabled", "--json"},
         [](const Cli& cli) {
             // Options may come in any order, and the branch spec keeps its "+:" and "*"
             // characters as written.
             const auto& a = held<ProjectVcsCommands::Add>(vcs(cli));
             EXPECT_EQ(a.branch_spec, "+:refs/heads/*");
             EXPECT_TRUE(a.disabled);
             EXPECT_TRUE(a.json);
         }},
        {{"project", "vcs", "update", "ABC", "98-1"},
         [](const Cli& cli) {
             // With only the two ids given, all three optional fields are empty, so the command
             // has nothing to change.
             const auto& u = held<ProjectVcsCommands::Update>(vcs(cli));
             // On optionals, || tests whether a value is present, not what the value is. An
             // explicit "--enabled false" would therefore also fail this check, which is why the
             // next case asks for false directly.
             EXPECT_FALSE(u.enabled || u.path || u.branch_spec);
         }},
        {{"project", "vcs", "update", "ABC", "98-1", "--enabled", "false"},
         [](const Cli& cli) { EXPECT_EQ(held<ProjectVcsCommands::Update>(vcs(cli)).enabled, false); }},
        {{"project", "vcs", "update", "ABC", "98-1", "--enabled=true", "--path", "p", "--branch-spec", "b"},
         [](const Cli& cli) {
             // The "--enabled=true" form with an equals sign parses like the separate-word form.
             const auto& u = held<ProjectVcsCommands::Update>(vcs(cli));
             EXPECT_EQ(u.enabled, true);
             EXPECT_EQ(u.path, "p");
             EXPECT_EQ(u.branch_spec, "b");
         }},
        {{"project", "vcs", "delete", "ABC", "98-1", "--json"},
         [](const Cli& cli) { EXPECT_TRUE(held<ProjectVcsCommands::Delete>(vcs(cli)).json); }},
    });
    // --help is written to standard output. It lists the only two spellings --enabled accepts,
    // which match the "[possible values: true, false]" text of its usage error.
    EXPECT_NE(run({"project", "vcs", "update", "--help"}).out.find("[possible values: true, false]"),
              std::string::npos);
}

TEST(CliSprint, Records) {
    run_cases({
        {{"sprint", "list"}, [](const Cli& cli) { EXPECT_FALSE(held<SprintCommands::List>(sprint(cli)).board); }},
        {{"sprint", "current", "--board", "Main", "--json"},
         [](const Cli& cli) {
             // --board takes a value on `current` as on `list`, and --json is accepted there too.
             EXPECT_EQ(held<SprintCommands::Current>(sprint(cli)).board, "Main");
             EXPECT_TRUE(held<SprintCommands::Current>(sprint(cli)).json);
         }},
        {{"sprint", "list", "--board=Main Board"},
         [](const Cli& cli) { EXPECT_EQ(held<SprintCommands::List>(sprint(cli)).board, "Main Board"); }},
        {{"sprint", "create", "--name", "S 5"},
         [](const Cli& cli) {
             // --name is the only thing create needs; the board, both dates and json stay unset.
             const auto& c = held<SprintCommands::Create>(sprint(cli));
             EXPECT_EQ(c.name, "S 5");
             EXPECT_FALSE(c.board || c.start || c.finish || c.json);
         }},
        {{"sprint", "create", "--name", "S", "--start", "tomorrow", "--finish", "2024-13-45"},
         [](const Cli& cli) {
             // Start and finish are kept as text with no date check, so "tomorrow" and a
             // thirteenth month both pass the parser.
             EXPECT_EQ(held<SprintCommands::Create>(sprint(cli)).start, "tomorrow");
             EXPECT_EQ(held<SprintCommands::Create>(sprint(cli)).finish, "2024-13-45");
         }},
        {{"sprint", "update", "Sprint 1"},
         [](const Cli& cli) {
             // The sprint positional is one word that may contain a space, matched later by name
             // or id.
             const auto& u = held<SprintCommands::Update>(sprint(cli));
             EXPECT_EQ(u.sprint, "Sprint 1");
             EXPECT_FALSE(u.board || u.name || u.start || u.finish || u.json);
         }},
        {{"sprint", "update", "S", "--name", "T", "--board", "B", "--start", "a", "--finish", "b", "--json"},
         [](const Cli& cli) {
             // Every option of update at once, to check that none of them swallows another.
             const auto& u = held<SprintCommands::Update>(sprint(cli));
             EXPECT_EQ(u.name, "T");
             EXPECT_EQ(u.board, "B");
             EXPECT_TRUE(u.json);
         }},
    });
}

TEST(CliArticle, Records) {
    run_cases({
        {{"article", "list"},
         [](const Cli& cli) {
             // With no options, top is absent rather than zero, so a later "--top 0" can be told
             // apart from "no limit".
             const auto& l = held<ArticleCommands::List>(article(cli));
             EXPECT_FALSE(l.project || l.query || l.top || l.json);
         }},
        {{"article", "list", "--project", "ABC", "-q", "setup", "--top", "0", "--json"},
         [](const Cli& cli) {
             // -q is the short form of --query, and "--top 0" is kept as a present zero.
             const auto& l = held<ArticleCommands::List>(article(cli));
             EXPECT_EQ(l.project, "ABC");
             EXPECT_EQ(l.query, "setup");
             EXPECT_EQ(l.top, 0u);
             EXPECT_TRUE(l.json);
         }},
        {{"article", "inspect", "KB-A-1", "--full"},
         [](const Cli& cli) { EXPECT_TRUE(held<ArticleCommands::Inspect>(article(cli)).full); }},
        {{"article", "pull", "KB-A-1"},
         [](const Cli& cli) {
             // Without --out, the file name is chosen at run time, and overwrite defaults to off.
             EXPECT_FALSE(held<ArticleCommands::Pull>(article(cli)).out);
             EXPECT_FALSE(held<ArticleCommands::Pull>(article(cli)).overwrite);
         }},
        {{"article", "pull", "KB-A-1", "--out", "docs/a.md", "--overwrite"},
         [](const Cli& cli) {
             // out is parsed straight into a std::filesystem::path.
             EXPECT_EQ(held<ArticleCommands::Pull>(article(cli)).out, std::filesystem::path("docs/a.md"));
             EXPECT_TRUE(held<ArticleCommands::Pull>(article(cli)).overwrite);
         }},
        {{"article", "push", "a.md", "--ignore-stale"},
         [](const Cli& cli) {
             // The file is a positional path; --ignore-stale is the flag that lets a push go ahead
             // over a newer remote article.
             EXPECT_EQ(held<ArticleCommands::Push>(article(cli)).file, std::filesystem::path("a.md"));
             EXPECT_TRUE(held<ArticleCommands::Push>(article(cli)).ignore_stale);
         }},
        {{"article", "create", "new.md", "--project", "ABC", "--parent", "KB-A-1", "--summary", "Title"},
         [](const Cli& cli) {
             // create takes the file as a positional, and the project, parent and title as
             // options. All of these are optional at parse time.
             const auto& c = held<ArticleCommands::Create>(article(cli));
             EXPECT_EQ(c.file, std::filesystem::path("new.md"));
             EXPECT_EQ(c.project, "ABC");
             EXPECT_EQ(c.parent, "KB-A-1");
             EXPECT_EQ(c.summary, "Title");
         }},
        {{"article", "delete", "KB-A-1", "-y"},
         [](const Cli& cli) { EXPECT_TRUE(held<ArticleCommands::Delete>(article(cli)).yes); }},
    });
}

}  // namespace
}  // namespace tolv::cli
