// Usage errors: exit status 2, the message on standard error, nothing on standard output.
#include <gtest/gtest.h>

#include "cli_test_support.hpp"

namespace tolv::cli {
namespace {

using testing::run;

// One row of the table: the words that follow the program name, and a piece of text that must
// appear somewhere in the error output. Matching a piece rather than the whole message keeps rows
// short; the full layout is pinned only by the exact-text test below.
struct Case {
    std::vector<std::string> args;
    std::string expected;  // a part of the message
};

// Rows are grouped by the parser rule they trip. Some pairs are close: "-5" after --limit counts
// as a missing value, since a word led by a dash is read as an option. The same "-5" as the
// <MINUTES> positional is an unexpected argument. "TRUE", "yes" and "1" are all refused for
// --enabled, which takes only the two lower-case words.
TEST(CliUsageErrors, Table) {
    const std::vector<Case> cases = {
        // unknown commands and options
        {{"lsit"}, "unrecognized subcommand 'lsit'"},
        {{"issue", "frobnicate"}, "unrecognized subcommand 'frobnicate'"},
        {{"list", "--bogus"}, "unexpected argument '--bogus' found"},
        {{"list", "-x"}, "unexpected argument '-x' found"},
        {{"list", "extra"}, "unexpected argument 'extra' found"},
        {{"project", "list", "X"}, "unexpected argument 'X' found"},
        {{"issue", "tag", "add", "A-1", "wip", "third"}, "unexpected argument 'third' found"},
        {{"issue", "attachment", "add", "ABC-1", "./file.bin", "--json"}, "unexpected argument '--json' found"},
        {{"issue", "daily-sync", "ABC-1", "--json"}, "unexpected argument '--json' found"},
        {{"article", "delete", "KB-1", "--json"}, "unexpected argument '--json' found"},
        {{"article", "pull", "KB-1", "--json"}, "unexpected argument '--json' found"},
        {{"list", "--version"}, "unexpected argument '--version' found"},
        // missing values and arguments
        {{"auth", "login"}, "--base-url <BASE_URL>"},
        {{"auth", "use"}, "<NAME>"},
        {{"config", "set", "url"}, "<VALUE>"},
        {{"user", "show"}, "<LOGIN>"},
        {{"open"}, "<ISSUE_ID>"},
        {{"search"}, "<QUERY>..."},
        {{"search", "--top", "5"}, "<QUERY>..."},
        {{"completions"}, "<SHELL>"},
        {{"work", "add", "ABC-1", "30"}, "<DESCRIPTION>..."},
        {{"work", "list"}, "<ISSUE_ID>"},
        {{"work", "delete", "ABC-1"}, "<WORK_ID>"},
        {{"project", "show"}, "<SHORT_NAME>"},
        {{"project", "states"}, "<SHORT_NAME>"},
        {{"project", "vcs", "show", "ABC"}, "<ID>"},
        {{"project", "vcs", "delete", "ABC"}, "<ID>"},
        {{"project", "vcs", "add", "ABC", "--server", "s"}, "--path <PATH>"},
        {{"sprint", "create", "--board", "B", "--start", "a", "--finish", "b", "--json"}, "--name <NAME>"},
        {{"sprint", "update"}, "<SPRINT>"},
        {{"article", "push"}, "<FILE>"},
        {{"article", "create"}, "<FILE>"},
        {{"article", "delete"}, "<ARTICLE_ID>"},
        {{"issue", "create", "--summary", "Fix"}, "--project <PROJECT>"},
        {{"issue", "create", "--project", "ABC"}, "--summary <SUMMARY>"},
        {{"issue", "create", "ABC"}, "unexpected argument 'ABC' found"},
        {{"issue", "link", "ABC-1"}, "<TARGET_ID>"},
        {{"issue", "sprint", "set", "--board", "Team"}, "<ISSUE_IDS>..."},
        {{"issue", "tag", "add", "ABC-1"}, "<TAG>"},
        {{"issue", "set-field", "ABC-1", "Priority"}, "<VALUE>..."},
        {{"issue", "apply", "ABC-1", "ABC-2"}, "--command <COMMAND>"},
        {{"issue", "apply", "-c", "tag wip"}, "<ISSUE_IDS>..."},
        {{"sprint", "update", "S", "--name"}, "a value is required for '--name <NAME>' but none was supplied"},
        {{"project", "vcs", "update", "ABC", "1", "--enabled"}, "a value is required for '--enabled <ENABLED>'"},
        {{"article", "list", "-q"}, "a value is required for '--query <QUERY>'"},
        {{"issue", "history", "A-1", "--limit", "-5"}, "a value is required for '--limit <LIMIT>'"},
        // values of the wrong kind or out of range
        {{"issue", "history", "A-1", "--limit", "five"}, "invalid value 'five' for '--limit <LIMIT>'"},
        {{"issue", "history", "A-1", "--limit", "18446744073709551616"}, "invalid value '18446744073709551616'"},
        {{"issue", "set-estimation", "ABC-1", "4294967296"}, "invalid value '4294967296' for '<MINUTES>'"},
        {{"issue", "set-estimation", "ABC-1", "-5"}, "unexpected argument '-5' found"},
        {{"issue", "set-estimation", "ABC-1", "x"}, "invalid value 'x'"},
        {{"work", "add", "ABC-1", "thirty", "notes"}, "invalid value 'thirty' for '<MINUTES>'"},
        {{"user", "list", "--top", "4294967296"}, "4294967296 is not in 0..=4294967295"},
        {{"list", "--top", "0x10"}, "invalid value '0x10'"},
        {{"list", "--top", " 5"}, "invalid value ' 5'"},
        {{"list", "--top", "++5"}, "invalid value '++5'"},
        {{"list", "--top", ""}, "invalid value ''"},
        {{"list", "--top", "1e3"}, "invalid value '1e3'"},
        {{"article", "list", "--top", "many"}, "invalid value 'many'"},
        {{"list", "--group-by", "other"}, "[possible values: project, none]"},
        {{"completions", "Bash"}, "[possible values: bash, elvish, fish, powershell, zsh]"},
        {{"project", "vcs", "update", "ABC", "1", "--enabled", "TRUE"}, "[possible values: true, false]"},
        {{"project", "vcs", "update", "ABC", "1", "--enabled", "yes"}, "invalid value 'yes'"},
        {{"project", "vcs", "update", "ABC", "1", "--enabled", "1"}, "invalid value '1'"},
        {{"project", "vcs", "list", "ABC", "--enabled-only", "true"}, "unexpected argument 'true' found"},
        {{"list", "--json=false"}, "unexpected value 'false' for '--json' found"},
        // conflicts
        {{"issue", "create", "--project", "ABC", "--summary", "Fix", "--description", "x", "--description-file", "y"},
         "cannot be used with"},
        {{"issue", "update", "A-1", "--description-file", "y", "--description", "x"}, "cannot be used with"},
        {{"issue", "comment", "ABC-1", "--comment-file", "notes.md", "hello"},
         "the argument '--comment-file <COMMENT_FILE>' cannot be used with '[TEXT]...'"},
        {{"issue", "comment", "ABC-1", "hello", "--comment-file", "notes.md"}, "cannot be used with"},
        // repeated options and flags
        {{"sprint", "list", "--json", "--json"}, "the argument '--json' cannot be used multiple times"},
        {{"issue", "tag", "add", "A-1", "t", "--json", "--json"}, "cannot be used multiple times"},
        {{"sprint", "list", "--board", "a", "--board", "b"}, "cannot be used multiple times"},
        {{"issue", "delete", "A-1", "-y", "--yes"}, "cannot be used multiple times"},
        // group commands given options but no subcommand
        {{"issue", "--json"}, "unexpected argument '--json' found"},
        {{"user", "--quiet"}, "'tolv user' requires a subcommand but one was not provided"},
    };
    // Every row gets the same six checks. Each failure message carries the joined arguments, so a
    // failing row can be found among the many.
    for (const Case& c : cases) {
        // run gives back the exit status, an optional parsed Cli, and the captured standard output
        // and standard error text.
        ParseOutcome o = run(c.args);
        // Status 2 sets usage errors apart from failures at run time, which end with status 1 in
        // the command tests.
        EXPECT_EQ(o.exit_status, 2) << testing::joined(c.args);
        // No Cli may come out of a rejected command line, so nothing can be dispatched from a
        // half-parsed record.
        EXPECT_FALSE(o.cli) << testing::joined(c.args);
        EXPECT_EQ(o.out, "") << testing::joined(c.args);
        // rfind with a start position of 0 can only match at the very beginning, so this is a
        // prefix test: it yields 0 when err starts with "error: " and npos otherwise. The prefix
        // is lower case, unlike the "Error: " of failures at run time.
        EXPECT_EQ(o.err.rfind("error: ", 0), 0u) << testing::joined(c.args) << "\n" << o.err;
        // The whole standard error text is printed on failure, so a changed wording shows up in
        // full.
        EXPECT_NE(o.err.find(c.expected), std::string::npos) << testing::joined(c.args) << "\n" << o.err;
        // Every usage error, of any kind, ends with the same pointer to --help.
        EXPECT_NE(o.err.find("For more information, try '--help'."), std::string::npos) << o.err;
    }
}

// The complete message for one case, in order: the missing required option, a blank line, the
// usage line of `issue apply` itself (not of the top-level program), a blank line, and the help
// hint.
TEST(CliUsageErrors, MessagesShowTheUsageOfTheCommandConcerned) {
    // "ABC-1" fills <ISSUE_IDS>..., so --command is the only thing missing.
    ParseOutcome o = run({"issue", "apply", "ABC-1"});
    EXPECT_EQ(o.err,
              "error: the following required arguments were not provided:\n"
              "  --command <COMMAND>\n"
              "\n"
              "Usage: tolv issue apply [OPTIONS] --command <COMMAND> <ISSUE_IDS>...\n"
              "\n"
              "For more information, try '--help'.\n");
}

}  // namespace
}  // namespace tolv::cli
