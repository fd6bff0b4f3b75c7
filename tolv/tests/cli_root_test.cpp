// The root of the command line: help and version output, exit statuses and streams, global
// options at any depth, environment fall-backs and the short -q.
#include <gtest/gtest.h>

#include <functional>

#include "cli_test_support.hpp"
#include "presentation/text.hpp"
#include "tolv/build_info.hpp"

namespace tolv::cli {
namespace {

using testing::Env;
using testing::held;
using testing::parsed;
using testing::run;

// With no arguments, parsing yields no Cli record. The root help goes to standard error with
// status 2, as a usage error rather than a help request. Comparing against the --help output
// checks that the page is identical and only the stream and status differ.
TEST(CliRoot, NoArgumentsPrintsRootHelpOnStderrWithStatus2) {
    ParseOutcome o = run({});
    // An empty o.cli means the caller runs no command, and exit_status alone decides how the
    // program ends.
    EXPECT_FALSE(o.cli);
    EXPECT_EQ(o.exit_status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("Command-line interface for YouTrack"), std::string::npos);
    EXPECT_NE(o.err.find("Usage: tolv [OPTIONS] <COMMAND>"), std::string::npos);
    // The same page that --help prints on standard output.
    EXPECT_EQ(o.err, run({"--help"}).out);
}

// Environment variables only fill option values, so setting both TOLVANE_INSTANCE and
// TOLVANE_CONFIG must not count as an argument. The missing "error:" line tells this bare-help
// path apart from the missing-subcommand error.
TEST(CliRoot, EnvironmentAloneStillCountsAsNoArguments) {
    ParseOutcome o = run({}, {{"TOLVANE_INSTANCE", "a"}, {"TOLVANE_CONFIG", "/tmp/c.yml"}});
    EXPECT_EQ(o.exit_status, 2);
    EXPECT_NE(o.err.find("Usage: tolv [OPTIONS] <COMMAND>"), std::string::npos);
    EXPECT_EQ(o.err.find("error:"), std::string::npos) << o.err;
}

TEST(CliRoot, HelpGoesToStdoutWithStatus0Everywhere) {
    // Every case but the last must print help with status 0. The last one is checked separately
    // after the loop.
    const std::vector<std::vector<std::string>> cases = {
        {"--help"},
        {"-h"},
        {"help"},
        {"list", "--help"},
        {"issue", "history", "-h"},
        {"help", "issue", "create"},
        {"issue", "help", "create"},
        {"project", "vcs", "help", "update"},
        {"version", "update", "--help"},
        {"list", "--bogus-later", "--help"},  // stops at the first problem: this is an error
    };
    // The bound i + 1 < size leaves out the final case: with ten cases, i runs from 0 through 8.
    for (std::size_t i = 0; i + 1 < cases.size(); ++i) {
        ParseOutcome o = run(cases[i]);
        EXPECT_EQ(o.exit_status, 0) << testing::joined(cases[i]);
        EXPECT_FALSE(o.cli);
        // Only the "Usage: tolv" prefix is checked because each case prints a different command's
        // page; the exact layout is pinned by HelpPageLayout.
        EXPECT_NE(o.out.find("Usage: tolv"), std::string::npos) << testing::joined(cases[i]);
        EXPECT_EQ(o.err, "");
    }
    // Parsing stops at the first problem, so --bogus-later is rejected before --help is reached,
    // giving status 2 instead of 0.
    EXPECT_EQ(run(cases.back()).exit_status, 2);
}

// The help subcommand takes a command path and prints the same page as that command's own --help,
// at the root or inside a group.
TEST(CliRoot, HelpSubcommandAndHelpFlagShowTheSamePage) {
    EXPECT_EQ(run({"help", "issue", "create"}).out, run({"issue", "create", "--help"}).out);
    EXPECT_EQ(run({"project", "help", "vcs"}).out, run({"project", "vcs", "--help"}).out);
    // "help help" is itself a valid request: it prints the help subcommand's own page, whose usage
    // takes any number of command names.
    ParseOutcome help_help = run({"help", "help"});
    EXPECT_EQ(help_help.exit_status, 0);
    EXPECT_NE(help_help.out.find("Usage: tolv help [COMMAND]..."), std::string::npos) << help_help.out;
    EXPECT_EQ(run({"help", "--help"}).out, help_help.out);
    // A help subcommand nested in a group also accepts -h and succeeds.
    EXPECT_EQ(run({"issue", "help", "-h"}).exit_status, 0);
    // A misspelled target of help is an unrecognized subcommand with status 2, and the message
    // still names 'issue' as the close match.
    ParseOutcome bad = run({"help", "isue"});
    EXPECT_EQ(bad.exit_status, 2);
    EXPECT_NE(bad.err.find("unrecognized subcommand 'isue'"), std::string::npos);
    EXPECT_NE(bad.err.find("'issue'"), std::string::npos);
}

// Pins the exact text of one page: the option column is padded to a fixed width, and descriptions
// wrap with a hanging indent. Env hints show the variable's current value, empty here because no
// environment is passed, and -h comes last. Any change to help text or wrapping must update this
// string.
TEST(CliRoot, HelpPageLayout) {
    EXPECT_EQ(run({"board", "list", "--help"}).out,
              "List agile boards\n"
              "\n"
              "Usage: tolv board list [OPTIONS]\n"
              "\n"
              "Options:\n"
              "      --json                 Emit JSON instead of a table\n"
              "      --config <CONFIG>      Path to a single config file (bypasses the instance store; mostly for\n"
              "                             tests) [env: TOLVANE_CONFIG=]\n"
              "      --instance <INSTANCE>  Instance name to use, overriding the default for this command only\n"
              "                             [env: TOLVANE_INSTANCE=]\n"
              "  -q, --quiet                Suppress non-error output (mutations still print errors)\n"
              "      --dry-run              Show what a mutation would do without actually sending it\n"
              "  -v, --verbose...           Verbosity: -v = info, -vv = debug, -vvv = trace. `TOLVANE_LOG`\n"
              "                             overrides this\n"
              "  -h, --help                 Print help\n");
}

TEST(CliRoot, HelpWrapsByDisplayColumns) {
    // A value shown from the environment with wide characters (two columns each) must not push
    // its line past the page width.
    std::string dir = "/home/someone/projects/x/";
    // Ten copies of a three-byte sequence make the value 30 bytes longer but, per the comment
    // above, only 20 columns wider, so a wrapper counting bytes would break the line in the wrong
    // place.
    for (int i = 0; i < 10; ++i) dir += "\xE6\x97\xA5";
    const std::string out = run({"board", "list", "--help"}, {{"TOLVANE_CONFIG", dir}}).out;
    // ASSERT stops the test if the value is missing, so the width loop only runs once the env
    // value is known to be shown verbatim.
    ASSERT_NE(out.find("[env: TOLVANE_CONFIG=" + dir + "]"), std::string::npos) << out;
    std::size_t start = 0;
    // Walks the output line by line; when no newline remains, substr takes the rest and start
    // jumps to the end to stop the loop.
    while (start < out.size()) {
        const std::size_t nl = out.find('\n', start);
        const std::string line = out.substr(start, nl - start);
        // display_width counts columns, not bytes, and every line must fit in 100 columns.
        EXPECT_LE(presentation::display_width(line), 100u) << line;
        start = nl == std::string::npos ? out.size() : nl + 1;
    }
}

// --version and -V are accepted only on the root. Below it they are unexpected arguments with
// status 2 and nothing on stdout, even on the version subcommand itself.
TEST(CliRoot, VersionOnTheRootOnly) {
    ParseOutcome o = run({"--version"});
    EXPECT_EQ(o.exit_status, 0);
    // The output is the program name, a space, the build banner and a newline.
    EXPECT_EQ(o.out, std::string("tolv ") + build_info::version_banner + "\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(run({"-V"}).out, o.out);

    for (const auto& args : std::vector<std::vector<std::string>>{
             {"list", "--version"}, {"list", "-V"}, {"issue", "create", "--version"}, {"version", "--version"}}) {
        ParseOutcome e = run(args);
        EXPECT_EQ(e.exit_status, 2) << testing::joined(args);
        EXPECT_EQ(e.out, "");
        EXPECT_NE(e.err.find("unexpected argument"), std::string::npos) << e.err;
    }
}

// Checks the banner's shape against a sample of equal length. It needs a fixed prefix, twelve hex
// digits at offsets 7 to 18 and the ", built " separator at offset 19. A timestamp ending in Z
// then sits just before the closing parenthesis.
TEST(CliRoot, VersionBannerHasTheBuildShape) {
    std::string banner = build_info::version_banner;
    // "0.4.0 (0123456789ab, built 2026-12-14T10:00:00Z)"
    ASSERT_EQ(banner.size(), std::string("0.4.0 (0123456789ab, built 2026-12-14T10:00:00Z)").size()) << banner;
    EXPECT_EQ(banner.substr(0, 7), "0.4.0 (");
    // The cast to unsigned char keeps isxdigit defined for bytes above 127.
    for (std::size_t i = 7; i < 19; ++i) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(banner[i]))) << banner;
    EXPECT_EQ(banner.substr(19, 8), ", built ");
    EXPECT_EQ(banner.back(), ')');
    EXPECT_EQ(banner[banner.size() - 2], 'Z');
}

// A group named without a subcommand behaves like the bare root: its own help on stderr, status 2
// and no error line. The expected usage is rebuilt from the path, so {"project", "vcs"} expects
// "Usage: tolv project vcs [OPTIONS] <COMMAND>".
TEST(CliRoot, GroupWithoutSubcommandShowsItsHelpOnStderr) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"auth"},
                                                                    {"board"},
                                                                    {"sprint"},
                                                                    {"issue"},
                                                                    {"config"},
                                                                    {"work"},
                                                                    {"user"},
                                                                    {"project"},
                                                                    {"article"},
                                                                    {"project", "vcs"},
                                                                    {"issue", "sprint"},
                                                                    {"issue", "tag"},
                                                                    {"issue", "attachment"}}) {
        ParseOutcome o = run(args);
        EXPECT_EQ(o.exit_status, 2) << testing::joined(args);
        EXPECT_EQ(o.out, "");
        std::string usage = "Usage: tolv";
        for (const auto& a : args) usage += " " + a;
        EXPECT_NE(o.err.find(usage + " [OPTIONS] <COMMAND>"), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("error:"), std::string::npos) << o.err;
        // The same page --help gives, only on the other stream.
        std::vector<std::string> with_help = args;
        with_help.push_back("--help");
        // The same path with --help must print on stdout exactly what went to stderr.
        EXPECT_EQ(o.err, run(with_help).out);
    }
}

// Once any option is given, the help shortcut no longer applies, and a group without a subcommand
// is a real missing-subcommand error. This holds even at the root with only --quiet, or with a
// counted -v.
TEST(CliRoot, GroupGivenOnlyOptionsIsAMissingSubcommandError) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"auth", "--quiet"}, {"--quiet"}, {"project", "vcs", "-v"}}) {
        ParseOutcome o = run(args);
        EXPECT_EQ(o.exit_status, 2) << testing::joined(args);
        EXPECT_NE(o.err.find("requires a subcommand but one was not provided"), std::string::npos) << o.err;
    }
}

// version is the group whose subcommand is optional. Alone it parses with an empty optional; with
// check, the optional holds the Check alternative.
TEST(CliRoot, VersionAloneParsesWithoutSubcommand) {
    Cli cli = parsed({"version"});
    EXPECT_FALSE(held<Commands::Version>(cli.subcommand).subcommand.has_value());
    Cli check = parsed({"version", "check"});
    ASSERT_TRUE(held<Commands::Version>(check.subcommand).subcommand);
    // The result is discarded; held adds a test failure if the alternative is not Check.
    held<VersionCommands::Check>(*held<Commands::Version>(check.subcommand).subcommand);
}

// Inside list and article list, -q belongs to a local query option that takes a value, while
// --quiet still reaches the global switch. A -q placed before the subcommand is read at the root,
// where it means quiet.
TEST(CliRoot, ShortQMeansQueryInsideListAndArticleList) {
    struct Case {
        std::vector<std::string> args;
        bool quiet;
        std::optional<std::string> query;
    };
    // For example, "-qfoo" attaches the value directly, so query is "foo" and quiet stays false,
    // while "--quiet -q x" sets both.
    const Case list_cases[] = {
        {{"list", "-q", "project: X"}, false, "project: X"},
        {{"list", "--quiet"}, true, std::nullopt},
        {{"-q", "list"}, true, std::nullopt},
        {{"list", "-qfoo"}, false, "foo"},
        {{"list", "--quiet", "-q", "x"}, true, "x"},
    };
    for (const Case& c : list_cases) {
        Cli cli = parsed(c.args);
        EXPECT_EQ(cli.quiet, c.quiet) << testing::joined(c.args);
        EXPECT_EQ(held<Commands::List>(cli.subcommand).query, c.query) << testing::joined(c.args);
    }
    const Case article_cases[] = {
        {{"article", "list", "-q", "text"}, false, "text"},
        {{"article", "list", "--quiet"}, true, std::nullopt},
        {{"-q", "article", "list"}, true, std::nullopt},
    };
    for (const Case& c : article_cases) {
        Cli cli = parsed(c.args);
        EXPECT_EQ(cli.quiet, c.quiet) << testing::joined(c.args);
        const auto& article = held<Commands::Article>(cli.subcommand);
        EXPECT_EQ(held<ArticleCommands::List>(article.subcommand).query, c.query) << testing::joined(c.args);
    }
    // Elsewhere -q is the global quiet switch.
    EXPECT_TRUE(parsed({"board", "list", "-q"}).quiet);
    EXPECT_TRUE(parsed({"user", "list", "-q"}).quiet);
    EXPECT_TRUE(parsed({"work", "list", "ABC-1", "-q"}).quiet);
    // In article inspect, -q is the global flag and takes no value, so KB-A-1 after it is still
    // the positional article id.
    Cli inspect = parsed({"article", "inspect", "-q", "KB-A-1"});
    EXPECT_TRUE(inspect.quiet);
    EXPECT_EQ(held<ArticleCommands::Inspect>(held<Commands::Article>(inspect.subcommand).subcommand).article_id,
              "KB-A-1");
    // Inside list, -q wants a value; in user list it takes none, so the word is left over.
    EXPECT_EQ(run({"article", "list", "-q"}).exit_status, 2);
    EXPECT_EQ(run({"list", "-q"}).exit_status, 2);
    EXPECT_EQ(run({"user", "list", "-q", "word"}).exit_status, 2);
}

// version update declares its own local dry_run. Yet --dry-run in any of the three positions sets
// both the global Cli.dry_run and the Update record's field, so either can be read.
TEST(CliRoot, DryRunOfVersionUpdateIsUnifiedWithTheGlobalOne) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"version", "update", "--dry-run"},
                                                                    {"--dry-run", "version", "update"},
                                                                    {"version", "--dry-run", "update"}}) {
        Cli cli = parsed(args);
        EXPECT_TRUE(cli.dry_run) << testing::joined(args);
        const auto& version = held<Commands::Version>(cli.subcommand);
        ASSERT_TRUE(version.subcommand);
        EXPECT_TRUE(held<VersionCommands::Update>(*version.subcommand).dry_run) << testing::joined(args);
    }
    Cli plain = parsed({"version", "update"});
    EXPECT_FALSE(plain.dry_run);
    EXPECT_FALSE(held<VersionCommands::Update>(*held<Commands::Version>(plain.subcommand).subcommand).dry_run);
    // Other commands take the global flag wherever it stands.
    EXPECT_TRUE(parsed({"issue", "delete", "A-1", "--dry-run"}).dry_run);
    // update shows its own help text for --dry-run, not the global one.
    std::string help = run({"version", "update", "--help"}).out;
    // The update page shows the local description and none of the global wording, so the local
    // argument replaces the global one on that page.
    EXPECT_NE(help.find("Print what would happen without downloading or replacing"), std::string::npos);
    EXPECT_EQ(help.find("Show what a mutation would do"), std::string::npos);
}

// Command-line values beat the environment wherever they stand, and a deeper occurrence beats a
// root one: "--instance a list --instance b" gives b. An empty environment value counts as unset
// and yields nullopt, not an empty string.
TEST(CliRoot, InstanceAndConfigFallBackToTheEnvironment) {
    struct Case {
        std::vector<std::string> args;
        Env env;
        std::optional<std::string> instance;
        std::optional<std::string> config;
    };
    const Case cases[] = {
        {{"user", "me"}, {{"TOLVANE_INSTANCE", "a"}}, "a", std::nullopt},
        {{"user", "me", "--instance", "b"}, {{"TOLVANE_INSTANCE", "a"}}, "b", std::nullopt},
        {{"--instance", "b", "user", "me"}, {{"TOLVANE_INSTANCE", "a"}}, "b", std::nullopt},
        {{"--instance", "a", "list", "--instance", "b"}, {}, "b", std::nullopt},
        {{"user", "me"}, {{"TOLVANE_INSTANCE", ""}}, std::nullopt, std::nullopt},
        {{"user", "me"}, {{"TOLVANE_CONFIG", "/tmp/c.yml"}}, std::nullopt, "/tmp/c.yml"},
        {{"user", "me", "--config=x.yml"}, {{"TOLVANE_CONFIG", "/tmp/c.yml"}}, std::nullopt, "x.yml"},
        {{"user", "me"}, {{"TOLVANE_CONFIG", ""}}, std::nullopt, std::nullopt},
        {{"user", "me"}, {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        Cli cli = parsed(c.args, c.env);
        EXPECT_EQ(cli.instance, c.instance) << testing::joined(c.args);
        std::optional<std::string> config;
        // config is a filesystem path; converting it to a string lets it compare with the expected
        // text.
        if (cli.config) config = cli.config->string();
        EXPECT_EQ(config, c.config) << testing::joined(c.args);
    }
    // Help shows the variables and their current values.
    EXPECT_NE(run({"--help"}, {{"TOLVANE_INSTANCE", "work"}}).out.find("[env: TOLVANE_INSTANCE=work]"),
              std::string::npos);
}

// verbose counts -v whether clustered or separate, but per level. A subcommand that gives the
// option replaces the root's count instead of adding to it, so -vv then -v yields 1.
TEST(CliRoot, VerboseCounts) {
    struct Case {
        std::vector<std::string> args;
        int verbose;
    };
    // 300 separate -v flags go beyond the count's range; the case expects the count to stop at
    // 255.
    std::vector<std::string> many(300, "-v");
    many.push_back("board");
    many.push_back("list");
    const Case cases[] = {
        {{"-vvv", "board", "list"}, 3},
        {{"-v", "-v", "board", "list"}, 2},
        {{"board", "list", "--verbose", "-v"}, 2},
        {{"board", "list"}, 0},
        {{"-vv", "board", "list"}, 2},
        // A deeper level that gives the option wins over the level above.
        {{"-vv", "board", "list", "-v"}, 1},
        {many, 255},
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(c.args).verbose, c.verbose) << testing::joined(c.args);
}

// Globals may come before, between or after subcommands and positionals, and each placement fills
// the same Cli fields. Positionals are not disturbed: X stays the issue id even with --quiet
// between list and X.
TEST(CliRoot, GlobalOptionsAfterADeepSubcommandFillCliAsBefore) {
    Cli after = parsed({"work", "list", "X", "--instance", "b", "--quiet"});
    Cli before = parsed({"--instance", "b", "--quiet", "work", "list", "X"});
    Cli between = parsed({"work", "--instance", "b", "list", "--quiet", "X"});
    // Pointers let one loop check all three records without copying them.
    for (const Cli* cli : {&after, &before, &between}) {
        EXPECT_EQ(cli->instance, "b");
        EXPECT_TRUE(cli->quiet);
        EXPECT_FALSE(cli->dry_run);
        const auto& work = held<Commands::Work>(cli->subcommand);
        EXPECT_EQ(held<WorkCommands::List>(work.subcommand).issue_id, "X");
    }
    // Options after a positional three levels deep, including the value-taking --config and a
    // clustered -vv, still reach the root record.
    Cli deep = parsed({"project", "vcs", "list", "ABC", "--dry-run", "--config", "c.yml", "-vv"});
    EXPECT_TRUE(deep.dry_run);
    EXPECT_EQ(deep.config, std::filesystem::path("c.yml"));
    EXPECT_EQ(deep.verbose, 2);
}

// Repeating a global at one level fails with status 2, while giving it once at the root and once
// at a subcommand is accepted.
TEST(CliRoot, GlobalGivenTwiceAtOneLevelIsAnError) {
    EXPECT_EQ(run({"--quiet", "--quiet", "board", "list"}).exit_status, 2);
    EXPECT_EQ(run({"board", "list", "--instance", "a", "--instance", "b"}).exit_status, 2);
    // Once per level is fine.
    EXPECT_TRUE(parsed({"--quiet", "board", "list", "--quiet"}).quiet);
}

// Unknown subcommands and options get a tip naming a close match. The option error also repeats
// the usage of the command being parsed and points to --help, while a name with nothing alike gets
// no tip line.
TEST(CliRoot, SuggestsCloseNames) {
    ParseOutcome sub = run({"isue", "inspect"});
    EXPECT_EQ(sub.exit_status, 2);
    EXPECT_NE(sub.err.find("error: unrecognized subcommand 'isue'"), std::string::npos) << sub.err;
    EXPECT_NE(sub.err.find("tip: a similar subcommand exists: 'issue'"), std::string::npos) << sub.err;

    ParseOutcome opt = run({"issue", "history", "A-1", "--limt", "5"});
    EXPECT_EQ(opt.exit_status, 2);
    EXPECT_NE(opt.err.find("unexpected argument '--limt' found"), std::string::npos) << opt.err;
    EXPECT_NE(opt.err.find("tip: a similar argument exists: '--limit'"), std::string::npos) << opt.err;
    EXPECT_NE(opt.err.find("Usage: tolv issue history"), std::string::npos) << opt.err;
    EXPECT_NE(opt.err.find("For more information, try '--help'."), std::string::npos) << opt.err;

    // Nothing alike: no tip.
    ParseOutcome far = run({"zzzzzz"});
    EXPECT_EQ(far.err.find("tip:"), std::string::npos) << far.err;
}

// The message of the FillError that `fill` raises, or a test failure.
std::string fill_error(const std::function<void()>& fill) {
    // Only FillError is caught here; any other exception escapes and fails the test through gtest
    // itself.
    try {
        fill();
    } catch (const FillError& e) {
        return e.message();
    }
    // Reached only when fill returned normally; the empty string then also fails the caller's
    // comparison.
    ADD_FAILURE() << "no error";
    return "";
}

// The chosen subcommand carries no values of its own, so filling finds the name but none of its
// required arguments.
Matches choosing(const std::string& subcommand) {
    Matches m;
    m.set_subcommand(subcommand, Matches{});
    return m;
}

// from_matches turns raw Matches into typed records, with one fixed message for each failure: no
// subcommand, an unknown name, or a missing required argument named by id. user list's top has a
// default when parsing, but an empty Matches holds no value, so filling reports it missing.
TEST(CliRoot, FillingFailuresUseTheContractMessages) {
    EXPECT_EQ(fill_error([] { from_matches<ArticleCommands>(Matches{}); }),
              "a subcommand is required but one was not provided");
    EXPECT_EQ(fill_error([] { from_matches<ProjectCommands>(choosing("frobnicate")); }),
              "the subcommand 'frobnicate' wasn't recognized");
    EXPECT_EQ(fill_error([] { from_matches<ProjectCommands>(choosing("show")); }),
              "the following required argument was not provided: short_name");
    EXPECT_EQ(fill_error([] { from_matches<UserCommands>(choosing("list")); }),
              "the following required argument was not provided: top");
    // Version: an unknown name is simply no subcommand.
    EXPECT_FALSE(optional_subcommand<VersionCommands>(choosing("frobnicate")).has_value());
    EXPECT_TRUE(has_subcommand<VersionCommands>("update"));
    EXPECT_FALSE(has_subcommand<VersionCommands>(""));
    EXPECT_FALSE(has_subcommand<VersionCommands>("Show"));
}

// Each default shown in help must equal the value the parsed record holds when the option is
// absent: project grouping for list, 50 for user list, 100 for issue history.
TEST(CliRoot, DefaultsShownInHelpAreTheRecordsInitialValues) {
    const Cli list = parsed({"list"});
    EXPECT_EQ(held<Commands::List>(list.subcommand).group_by, ListGroupBy::Project);
    EXPECT_NE(run({"list", "--help"}).out.find("[default: project]"), std::string::npos);

    const Cli users = parsed({"user", "list"});
    EXPECT_EQ(held<UserCommands::List>(held<Commands::User>(users.subcommand).subcommand).top, 50u);
    EXPECT_NE(run({"user", "list", "--help"}).out.find("[default: 50]"), std::string::npos);

    const Cli history = parsed({"issue", "history", "A-1"});
    EXPECT_EQ(held<IssueCommands::History>(held<Commands::Issue>(history.subcommand).subcommand).limit, 100u);
    EXPECT_NE(run({"issue", "history", "--help"}).out.find("[default: 100]"), std::string::npos);
}

}  // namespace
}  // namespace tolv::cli
