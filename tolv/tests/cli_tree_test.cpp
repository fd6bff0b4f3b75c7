// The finished command tree as a completions generator sees it: every command carries its
// help flag, groups their `help` subcommand, and every level the global options.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "cli/cli.hpp"

namespace tolv::cli {
namespace {

// Argument ids that every checked command must carry, because globals are copied to each level of
// the tree.
const std::set<std::string> kGlobals = {"config", "instance", "quiet", "dry_run", "verbose"};

// Recursively checks one command and its subtree; path goes to SCOPED_TRACE so a failure names the
// command. Help subcommands are exempt from every rule here.
void check_command(const Command& cmd, const std::string& path, bool is_root) {
    SCOPED_TRACE(path);
    if (cmd.is_help_command) return;

    // ASSERT returns from this function on failure, so back() is never called on an empty list.
    ASSERT_FALSE(cmd.args.empty());
    // -h/--help on every command; -V/--version on the root only.
    const Arg& last = cmd.args.back();
    // At the root, the version argument comes last and help second to last; below it, help is last
    // with short h and no version argument exists.
    if (is_root) {
        EXPECT_EQ(last.action, ArgAction::Version);
        EXPECT_EQ(cmd.args[cmd.args.size() - 2].action, ArgAction::Help);
    } else {
        EXPECT_EQ(last.action, ArgAction::Help);
        EXPECT_EQ(last.short_name, 'h');
        EXPECT_FALSE(cmd.find_arg("version"));
    }

    std::set<std::string> ids;
    std::set<std::string> longs;
    std::set<char> shorts;
    bool optional_positional_seen = false;
    bool list_positional_seen = false;
    // Ids, long names and short names must each be unique within a command. A required positional
    // may not follow an optional one, nothing may follow a multiple positional, and positionals
    // have no long name. Value-taking arguments need a value name, and choices need possible
    // values.
    for (const Arg& a : cmd.args) {
        EXPECT_TRUE(ids.insert(a.id).second) << "duplicate id " << a.id;
        if (a.long_name) {
            EXPECT_TRUE(longs.insert(*a.long_name).second) << "duplicate --" << *a.long_name;
        }
        if (a.short_name) {
            EXPECT_TRUE(shorts.insert(*a.short_name).second) << "duplicate -" << *a.short_name;
        }
        if (a.positional) {
            EXPECT_FALSE(list_positional_seen) << a.id << " follows a list positional";
            if (a.required) {
                EXPECT_FALSE(optional_positional_seen) << a.id;
            }
            // The flags are updated after the checks, so each argument is judged only against the
            // ones before it.
            optional_positional_seen = optional_positional_seen || !a.required;
            list_positional_seen = list_positional_seen || a.multiple;
            EXPECT_FALSE(a.long_name);
        }
        if (a.takes_value()) {
            EXPECT_FALSE(a.value_name.empty()) << a.id;
        }
        if (a.value_type == ValueType::Choice) {
            EXPECT_FALSE(a.possible_values.empty()) << a.id;
        }
    }
    for (const std::string& g : kGlobals) {
        EXPECT_TRUE(ids.count(g)) << "global " << g << " missing";
    }
    // Conflicts name arguments of the same command.
    for (const Arg& a : cmd.args) {
        for (const std::string& other : a.conflicts_with) {
            EXPECT_TRUE(cmd.find_arg(other)) << a.id << " conflicts with unknown " << other;
        }
    }

    // Any command with subcommands must end with the generated help subcommand named help.
    if (!cmd.subcommands.empty()) {
        EXPECT_TRUE(cmd.subcommands.back().is_help_command);
        EXPECT_EQ(cmd.subcommands.back().name, "help");
    }
    std::set<std::string> names;
    // Subcommand names must be unique and each needs about text; the recursion extends the trace
    // path, e.g. "tolv project vcs".
    for (const Command& sub : cmd.subcommands) {
        EXPECT_TRUE(names.insert(sub.name).second) << "duplicate subcommand " << sub.name;
        EXPECT_FALSE(sub.about.empty()) << sub.name;
        check_command(sub, path + " " + sub.name, false);
    }
}

TEST(CliTree, EveryCommandIsComplete) {
    // The lookup always returns nothing, so no environment value reaches the tree being checked.
    Command root = Cli::command([](std::string_view) { return std::optional<std::string>(); });
    EXPECT_EQ(root.name, "tolv");
    EXPECT_EQ(root.about, "Command-line interface for YouTrack");
    check_command(root, "tolv", true);
}

TEST(CliTree, TopLevelCommandsInDeclarationOrder) {
    Command root = Cli::command();
    std::vector<std::string> names;
    for (const Command& c : root.subcommands) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"auth", "list", "board", "sprint", "issue", "config", "work", "user",
                                               "project", "article", "open", "search", "completions", "version",
                                               "help"}));
    // Every top-level command except list, open, search, completions, version and help must
    // require a subcommand; version is confirmed again through find_subcommand.
    for (const Command& c : root.subcommands) {
        bool group = c.name != "list" && c.name != "open" && c.name != "search" && c.name != "completions" &&
                     c.name != "version" && c.name != "help";
        EXPECT_EQ(c.subcommand_required, group) << c.name;
    }
    EXPECT_FALSE(root.find_subcommand("version")->subcommand_required);
}

// In list and article list, short q belongs to query and quiet loses its short name, while user
// list keeps q for quiet. version update's dry_run is local with its own help, but at the version
// level dry_run is still the global one.
TEST(CliTree, ShadowedShortQuietAndOwnDryRun) {
    Command root = Cli::command();
    const Command* list = root.find_subcommand("list");
    EXPECT_EQ(list->find_short('q')->id, "query");
    EXPECT_FALSE(list->find_arg("quiet")->short_name);
    const Command* article_list = root.find_subcommand("article")->find_subcommand("list");
    EXPECT_EQ(article_list->find_short('q')->id, "query");
    const Command* user_list = root.find_subcommand("user")->find_subcommand("list");
    EXPECT_EQ(user_list->find_short('q')->id, "quiet");

    const Command* update = root.find_subcommand("version")->find_subcommand("update");
    const Arg* dry_run = update->find_arg("dry_run");
    EXPECT_FALSE(dry_run->global);
    EXPECT_EQ(dry_run->help, "Print what would happen without downloading or replacing");
    EXPECT_TRUE(root.find_subcommand("version")->find_arg("dry_run")->global);

    // list's all argument is hidden from help, and shell lists its values in alphabetical order.
    const Arg* all = list->find_arg("all");
    EXPECT_TRUE(all->hidden);
    const Arg* shell = root.find_subcommand("completions")->find_arg("shell");
    std::vector<std::string> values;
    for (const PossibleValue& v : shell->possible_values) values.push_back(v.name);
    EXPECT_EQ(values, (std::vector<std::string>{"bash", "elvish", "fish", "powershell", "zsh"}));
    EXPECT_EQ(root.find_subcommand("issue")->find_subcommand("attachment")->find_subcommand("add")->find_arg("file")
                  ->value_type,
              ValueType::Path);
}

TEST(CliTree, ABindingThatCannotFillItsFieldIsRefused) {
    // bind pairs a record field with an argument definition and throws logic_error when the
    // argument's kind cannot fill that field, e.g. a count into the bool Cli::quiet.
    EXPECT_THROW(bind(&AuthListArgs::json, Arg::option("json")), std::logic_error);
    EXPECT_THROW(bind(&OpenArgs::issue_id, Arg::flag("issue_id")), std::logic_error);
    EXPECT_THROW(bind(&SearchArgs::query, Arg::option("query")), std::logic_error);
    EXPECT_THROW(bind(&SprintListArgs::board, Arg::repeated("board")), std::logic_error);
    EXPECT_THROW(bind(&Cli::quiet, Arg::count("quiet")), std::logic_error);
    // The field's type settles the value: numbers, paths, choices, lists.
    EXPECT_EQ(bind(&ListArgs::top, Arg::option("top")).arg.value_type, ValueType::U32);
    EXPECT_EQ(bind(&IssueHistoryArgs::limit, Arg::option("limit")).arg.value_type, ValueType::U64);
    EXPECT_EQ(bind(&ArticlePullArgs::out, Arg::option("out")).arg.value_type, ValueType::Path);
    EXPECT_EQ(bind(&ProjectVcsUpdateArgs::enabled, Arg::option("enabled")).arg.possible_values.size(), 2u);
    EXPECT_TRUE(bind(&SearchArgs::query, Arg::positional_arg("query")).arg.multiple);
}

}  // namespace
}  // namespace tolv::cli
