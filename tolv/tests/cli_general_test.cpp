// Records of the general commands: auth, list, board, config, user, open, search,
// completions and version.
#include <gtest/gtest.h>

#include <functional>

#include "cli_test_support.hpp"

namespace tolv::cli {
namespace {

using testing::held;
using testing::parsed;
using testing::run;

using testing::Case;
using testing::run_cases;

// Each case pairs an argument list with a check on the parsed Cli, and `run_cases` is given the
// whole list.
TEST(CliList, Records) {
    // The accessor returns a reference into the Cli it is handed, so each check reads the List
    // arguments of its own parse.
    auto list = [](const Cli& cli) -> const ListArgs& { return held<Commands::List>(cli.subcommand); };
    run_cases({
        {{"list"},
         [&](const Cli& cli) {
             // With no flags, every filter is unset, every switch is off and grouping falls back
             // to Project.
             const ListArgs& l = list(cli);
             EXPECT_FALSE(l.sprint || l.assignee || l.issue_type || l.query || l.top || l.skip);
             EXPECT_FALSE(l.all || l.include_resolved || l.custom_fields || l.json);
             EXPECT_EQ(l.group_by, ListGroupBy::Project);
         }},
        {{"list", "--group-by", "none"}, [&](const Cli& cli) { EXPECT_EQ(list(cli).group_by, ListGroupBy::None); }},
        {{"list", "--group-by=project"}, [&](const Cli& cli) { EXPECT_EQ(list(cli).group_by, ListGroupBy::Project); }},
        {{"list", "-s", "Sprint 1", "-a", "me", "-t", "Bug"},
         [&](const Cli& cli) {
             // "Sprint 1" arrives as one argument and is kept whole. `-s`, `-a` and `-t` fill
             // sprint, assignee and issue_type.
             EXPECT_EQ(list(cli).sprint, "Sprint 1");
             EXPECT_EQ(list(cli).assignee, "me");
             EXPECT_EQ(list(cli).issue_type, "Bug");
         }},
        {{"list", "--type", "Task", "--sprint=S", "--assignee", "unassigned"},
         [&](const Cli& cli) {
             // The long spellings fill the same fields, and the `--name=value` form works as well.
             EXPECT_EQ(list(cli).issue_type, "Task");
             EXPECT_EQ(list(cli).sprint, "S");
         }},
        {{"list", "--all"}, [&](const Cli& cli) { EXPECT_TRUE(list(cli).all); }},
        {{"list", "--top", "5", "--skip", "+10", "--include-resolved", "--custom-fields", "--json"},
         [&](const Cli& cli) {
             EXPECT_EQ(list(cli).top, 5u);
             // Counts accept a leading '+': "+10" parses to 10.
             EXPECT_EQ(list(cli).skip, 10u);
             EXPECT_TRUE(list(cli).include_resolved && list(cli).custom_fields && list(cli).json);
         }},
        {{"list", "--top", "4294967295", "--skip", "0"},
         [&](const Cli& cli) {
             // 4294967295 is the largest 32-bit unsigned value and parses without overflow.
             // `--skip` accepts 0.
             EXPECT_EQ(list(cli).top, 4294967295u);
             EXPECT_EQ(list(cli).skip, 0u);
         }},
        {{"list", "--query", "#Unresolved", "--top", "3"},
         [&](const Cli& cli) {
             // A query that starts with '#' is kept as written. `--query` combines with `--top`,
             // unlike with the filters in the conflict test below.
             EXPECT_EQ(list(cli).query, "#Unresolved");
             EXPECT_EQ(list(cli).top, 3u);
         }},
    });
}

TEST(CliList, ConflictsAndHiddenAll) {
    // Each pair is mutually exclusive in both orders: `--query` against the sprint, assignee and
    // type filters, and `--all` against `--top` and `--skip`.
    for (const auto& args : std::vector<std::vector<std::string>>{{"list", "-q", "#Unresolved", "-s", "X"},
                                                                    {"list", "-s", "X", "-q", "#Unresolved"},
                                                                    {"list", "--query", "x", "--assignee", "me"},
                                                                    {"list", "--type", "Bug", "--query", "x"},
                                                                    {"list", "--all", "--top", "5"},
                                                                    {"list", "--skip", "5", "--all"}}) {
        ParseOutcome o = run(args);
        // `joined(args)` names the argument list of a failing case in the message.
        EXPECT_EQ(o.exit_status, 2) << testing::joined(args);
        EXPECT_NE(o.err.find("cannot be used with"), std::string::npos) << o.err;
    }
    // For `-q` followed by `-s`, the message names `--query` first and gives each option with its
    // value placeholder.
    ParseOutcome both = run({"list", "-q", "x", "-s", "X"});
    EXPECT_NE(both.err.find("'--query <QUERY>' cannot be used with '--sprint <SPRINT>'"), std::string::npos)
        << both.err;

    // `--all` parses (see the Records test) but is hidden from the help, while
    // `--include-resolved` is listed.
    std::string help = run({"list", "--help"}).out;
    EXPECT_EQ(help.find("--all"), std::string::npos);
    EXPECT_NE(help.find("--include-resolved"), std::string::npos);
    // The help shows the default of `--group-by` and one described entry per value; the spacing
    // after "none:" is part of the expected layout.
    EXPECT_NE(help.find("[default: project]"), std::string::npos);
    EXPECT_NE(help.find("- none:    Preserve the server's response order; no grouping"), std::string::npos) << help;
    // The short `-h` also prints help on stdout, and it lists the accepted values of `--group-by`
    // in brackets.
    EXPECT_NE(run({"list", "-h"}).out.find("[possible values: project, none]"), std::string::npos);

    // A value other than project or none is a usage error: status 2, with the bad value quoted and
    // the accepted values listed.
    ParseOutcome bad = run({"list", "--group-by", "other"});
    EXPECT_EQ(bad.exit_status, 2);
    EXPECT_NE(bad.err.find("invalid value 'other' for '--group-by <GROUP_BY>'"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("[possible values: project, none]"), std::string::npos) << bad.err;
}

TEST(CliAuth, Records) {
    // `auth` is one level deeper: the Auth command holds its own subcommand variant, which each
    // check then narrows.
    auto auth = [](const Cli& cli) -> const AuthCommands& { return held<Commands::Auth>(cli.subcommand).subcommand; };
    run_cases({
        {{"auth", "login", "--base-url", "https://acme.youtrack.cloud"},
         [&](const Cli& cli) {
             EXPECT_EQ(held<AuthCommands::Login>(auth(cli)).base_url, "https://acme.youtrack.cloud");
         }},
        {{"auth", "list", "--json"}, [&](const Cli& cli) { EXPECT_TRUE(held<AuthCommands::List>(auth(cli)).json); }},
        {{"auth", "use", "work"}, [&](const Cli& cli) { EXPECT_EQ(held<AuthCommands::Use>(auth(cli)).name, "work"); }},
        {{"auth", "logout"},
         [&](const Cli& cli) {
             // The name of `logout` is an optional positional. Without it the name stays unset and
             // `--force` stays off.
             EXPECT_FALSE(held<AuthCommands::Logout>(auth(cli)).name);
             EXPECT_FALSE(held<AuthCommands::Logout>(auth(cli)).force);
         }},
        {{"auth", "logout", "work", "--force"},
         [&](const Cli& cli) {
             // A positional name and `--force` can be given together.
             EXPECT_EQ(held<AuthCommands::Logout>(auth(cli)).name, "work");
             EXPECT_TRUE(held<AuthCommands::Logout>(auth(cli)).force);
         }},
        {{"auth", "verify"}, [&](const Cli& cli) { EXPECT_FALSE(held<AuthCommands::Verify>(auth(cli)).json); }},
        {{"auth", "login", "--base-url", "https://x.example", "--instance", "x"},
         [&](const Cli& cli) { EXPECT_EQ(cli.instance, "x"); }},
    });
}

// The `config view` and `config show` cases hold no expectation of their own; they pass as long as
// `held` reaches that alternative of the parse.
TEST(CliBoardConfigOpen, Records) {
    run_cases({
        {{"board", "list", "--json"},
         [](const Cli& cli) {
             EXPECT_TRUE(held<BoardCommands::List>(held<Commands::Board>(cli.subcommand).subcommand).json);
         }},
        {{"config", "set", "board", "Main Board"},
         [](const Cli& cli) {
             // `set` takes key and value as two positionals, and a value that contains a space
             // stays one value.
             const auto& set = held<ConfigCommands::Set>(held<Commands::Config>(cli.subcommand).subcommand);
             EXPECT_EQ(set.key, "board");
             EXPECT_EQ(set.value, "Main Board");
         }},
        {{"config", "set", "url", ""},
         [](const Cli& cli) {
             // An empty string still counts as a value: the parse accepts "" rather than reporting
             // a missing argument.
             EXPECT_EQ(held<ConfigCommands::Set>(held<Commands::Config>(cli.subcommand).subcommand).value, "");
         }},
        {{"config", "view"},
         [](const Cli& cli) { held<ConfigCommands::View>(held<Commands::Config>(cli.subcommand).subcommand); }},
        {{"config", "show"},
         [](const Cli& cli) { held<ConfigCommands::Show>(held<Commands::Config>(cli.subcommand).subcommand); }},
        {{"open", "ABC-1", "--browser"},
         [](const Cli& cli) {
             EXPECT_EQ(held<Commands::Open>(cli.subcommand).issue_id, "ABC-1");
             // `--browser` is a switch given after the issue id. Without it, the switch is off.
             EXPECT_TRUE(held<Commands::Open>(cli.subcommand).browser);
         }},
        {{"open", "ABC-1"}, [](const Cli& cli) { EXPECT_FALSE(held<Commands::Open>(cli.subcommand).browser); }},
    });
}

TEST(CliUserSearch, Records) {
    auto user = [](const Cli& cli) -> const UserCommands& { return held<Commands::User>(cli.subcommand).subcommand; };
    run_cases({
        {{"user", "me", "--json"}, [&](const Cli& cli) { EXPECT_TRUE(held<UserCommands::Me>(user(cli)).json); }},
        {{"user", "list"},
         [&](const Cli& cli) {
             // `user list` defaults `--top` to 50 and leaves the query unset.
             EXPECT_EQ(held<UserCommands::List>(user(cli)).top, 50u);
             EXPECT_FALSE(held<UserCommands::List>(user(cli)).query);
         }},
        {{"user", "list", "--top", "0", "--query", "ann"},
         [&](const Cli& cli) {
             // An explicit `--top 0` is kept as 0 and is not replaced by the default.
             EXPECT_EQ(held<UserCommands::List>(user(cli)).top, 0u);
             EXPECT_EQ(held<UserCommands::List>(user(cli)).query, "ann");
         }},
        {{"user", "show", "jdoe"}, [&](const Cli& cli) { EXPECT_EQ(held<UserCommands::Show>(user(cli)).login, "jdoe"); }},
        {{"search", "login", "page", "--top", "5"},
         [](const Cli& cli) {
             // `search` collects all remaining words into a list, in order, without joining them.
             const SearchArgs& s = held<Commands::Search>(cli.subcommand);
             EXPECT_EQ(s.query, (std::vector<std::string>{"login", "page"}));
             EXPECT_EQ(s.top, 5u);
             EXPECT_FALSE(s.json);
         }},
        {{"search", "--json", "fix", "login", "crash"},
         [](const Cli& cli) {
             // A `--json` placed before the words is still read as a flag.
             const SearchArgs& s = held<Commands::Search>(cli.subcommand);
             EXPECT_EQ(s.query, (std::vector<std::string>{"fix", "login", "crash"}));
             // `search` has no default for `--top`: when it is left out it stays empty, unlike the
             // 50 of `user list`.
             EXPECT_FALSE(s.top);
             EXPECT_TRUE(s.json);
         }},
        {{"search", "--", "-negative", "word"},
         [](const Cli& cli) {
             // After "--", a word with a leading dash is query text, not an option.
             EXPECT_EQ(held<Commands::Search>(cli.subcommand).query, (std::vector<std::string>{"-negative", "word"}));
         }},
    });
}

TEST(CliCompletionsVersion, Records) {
    const std::pair<const char*, Shell> shells[] = {{"bash", Shell::Bash},
                                                    {"elvish", Shell::Elvish},
                                                    {"fish", Shell::Fish},
                                                    {"powershell", Shell::PowerShell},
                                                    {"zsh", Shell::Zsh}};
    // Each shell name parses to its enum value, and `value_name` gives back the same lowercase
    // name.
    for (const auto& [name, shell] : shells) {
        Cli cli = parsed({"completions", name});
        EXPECT_EQ(held<Commands::Completions>(cli.subcommand).shell, shell) << name;
        EXPECT_EQ(value_name(shell), name);
    }
    // Shell names are case-sensitive, so "Bash" fails, as do an unknown name and an empty string.
    // Each error lists all five accepted names.
    for (const char* bad : {"Bash", "cmd", ""}) {
        ParseOutcome o = run({"completions", bad});
        EXPECT_EQ(o.exit_status, 2) << bad;
        EXPECT_NE(o.err.find("[possible values: bash, elvish, fish, powershell, zsh]"), std::string::npos) << o.err;
    }
    // The shell is required: `completions` on its own exits 2.
    EXPECT_EQ(run({"completions"}).exit_status, 2);

    // The subcommand of `version` is optional, so the accessor returns the optional. The cases
    // dereference it, which holds only because each of their argument lists names a subcommand.
    auto version = [](const Cli& cli) -> const std::optional<VersionCommands>& {
        return held<Commands::Version>(cli.subcommand).subcommand;
    };
    run_cases({
        {{"version", "show"}, [&](const Cli& cli) { held<VersionCommands::Show>(*version(cli)); }},
        {{"version", "update", "--url", "https://registry.example/pkg", "--force"},
         [&](const Cli& cli) {
             // `--url` and `--force` leave dry_run off.
             const auto& u = held<VersionCommands::Update>(*version(cli));
             EXPECT_EQ(u.url, "https://registry.example/pkg");
             EXPECT_TRUE(u.force);
             EXPECT_FALSE(u.dry_run);
         }},
        {{"version", "update"},
         [&](const Cli& cli) {
             // With no options, url is unset and both switches are off.
             const auto& u = held<VersionCommands::Update>(*version(cli));
             EXPECT_FALSE(u.url || u.force || u.dry_run);
         }},
    });
    // An unknown subcommand of `version` is a usage error.
    EXPECT_EQ(run({"version", "upgrade"}).exit_status, 2);
}

}  // namespace
}  // namespace tolv::cli
