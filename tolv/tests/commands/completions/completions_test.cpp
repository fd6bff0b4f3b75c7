// Completion scripts: each one is loaded by its real shell, which is then asked for the
// candidates through its own completion machinery. PowerShell is not packaged for this
// system, so its script is compared with a golden file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.hpp"
#include "completions/completions.hpp"
#include "support/tolv_runner.hpp"

namespace {

using tolv::cli::Shell;
using tolv::testing::read_file;
using tolv::testing::run_process;
using tolv::testing::RunOptions;
using tolv::testing::RunResult;
using tolv::testing::write_file;

namespace fs = std::filesystem;

// The lookup lambda answers nullopt for every name, so the tree here is built the same way as in
// the end-to-end test, whose output must equal it.
std::string script_for(Shell shell) {
    const auto tree = tolv::cli::Cli::command([](std::string_view) { return std::nullopt; });
    return tolv::completions::generate(tree, shell, "tolv");
}

// Splits on '\n' and drops the terminators. For example, "issue\n" gives {"issue"} with no empty
// last item, and empty text gives an empty vector, but a blank line in the middle stays as an
// empty string.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool contains(const std::vector<std::string>& items, const std::string& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

// Only three fixed directories are searched, not PATH, and the first existing path wins. When a
// shell is found in none of them, the test using it is skipped rather than failed.
std::optional<fs::path> find_shell(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        fs::path p = fs::path(dir) / name;
        if (fs::exists(p)) return p;
    }
    return std::nullopt;
}

class Completions : public ::testing::Test {
protected:
    fs::path file(const std::string& name) const { return sandbox.dir() / name; }

    // The child gets a minimal environment: HOME is the sandbox, so no rc file of the real user is
    // read, and TERM=dumb. The 30-second deadline stops a hung shell from stalling the suite.
    RunResult run(std::vector<std::string> argv) const {
        RunOptions options;
        options.deadline = std::chrono::seconds(30);
        return run_process(std::move(argv), {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + sandbox.dir().string(),
                                             "TERM=dumb"},
                           options);
    }

    // The gtest fixture is constructed anew for each test, so every test writes its scripts and
    // output files into a fresh directory.
    tolv::testing::Sandbox sandbox;
};

// The candidates that bash's completion function, as registered with `complete`, gives
// for the line typed so far (the last word is the one being completed).
const char* kBashDriver = R"(source "$1"
shift
spec=$(complete -p tolv) || exit 3
fn=${spec#*-F }
fn=${fn%% *}
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
"$fn" tolv "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}"
)";

TEST_F(Completions, BashCompletesSubcommandsAndOptions) {
    TOLV_SKIP_ON_WINDOWS("the completion script is loaded by bash, a POSIX shell");
    auto bash = find_shell("bash");
    if (!bash) GTEST_SKIP() << "bash is not installed";
    write_file(file("tolv.bash"), script_for(Shell::Bash));
    write_file(file("driver.bash"), kBashDriver);

    // The driver takes the script path as $1 and the rest as the typed words, so "iss" is the word
    // being completed.
    auto sub = run({bash->string(), "--norc", "--noprofile", file("driver.bash").string(), file("tolv.bash").string(), "tolv", "iss"});
    ASSERT_EQ(sub.status, 0) << tolv::testing::describe(sub);
    EXPECT_EQ(lines_of(sub.out), (std::vector<std::string>{"issue"}));

    auto opt = run({bash->string(), "--norc", "--noprofile", file("driver.bash").string(), file("tolv.bash").string(),
                    "tolv", "issue", "create", "--"});
    ASSERT_EQ(opt.status, 0) << tolv::testing::describe(opt);
    auto options = lines_of(opt.out);
    for (const char* o : {"--summary", "--project", "--help", "--dry-run", "--instance"}) EXPECT_TRUE(contains(options, o)) << o;
    // A subcommand already on the line must not be offered again among its own options.
    EXPECT_FALSE(contains(options, "create"));

    // An option's value is skipped on the way, and fixed values are offered for it.
    auto values = run({bash->string(), "--norc", "--noprofile", file("driver.bash").string(), file("tolv.bash").string(),
                       "tolv", "--instance", "work", "completions", "f"});
    EXPECT_EQ(lines_of(values.out), (std::vector<std::string>{"fish"})) << tolv::testing::describe(values);
}

// zsh: an interactive zsh on a pseudo-terminal (zpty) loads compinit and the script, gets the
// line and a TAB, and a replaced compadd writes down every candidate that matched.
const char* kZshDriver = R"(zmodload zsh/zpty || exit 3
script=$1 out=$2 line=$3
: > $out
zpty -b comp zsh -f -i
zpty -w comp 'PS1= PROMPT= RPROMPT=; unsetopt AUTO_LIST BEEP; autoload -Uz compinit; compinit -u -D'
zpty -w comp "source ${(q)script}"
zpty -w comp "tolv_out=${(q)out}"
zpty -w comp 'compadd() {
  if [[ " ${@[1,(i)(-|--)]} " == *" -"[OAD]" "* ]]; then builtin compadd "$@"; return; fi
  local -a hits
  builtin compadd -O hits "$@"
  (( $#hits )) && print -rl -- $hits >> $tolv_out
  builtin compadd "$@"
}'
zpty -w comp 'tolv-test-done() { print -r -- "<done>" >> $tolv_out }; zle -N tolv-test-done; bindkey "^B" tolv-test-done'
zpty -w -n comp "$line"$'\t'
zpty -w -n comp $'\x02'
for i in {1..200}; do
  zpty -r -t comp junk 2>/dev/null
  grep -q '<done>' $out && break
  sleep 0.05
done
zpty -d comp
cat $out
)";

TEST_F(Completions, ZshCompletesSubcommandsAndOptions) {
    TOLV_SKIP_ON_WINDOWS("the completion script is loaded by zsh, a POSIX shell, on a pseudo-terminal");
    auto zsh = find_shell("zsh");
    if (!zsh) GTEST_SKIP() << "zsh is not installed";
    write_file(file("tolv.zsh"), script_for(Shell::Zsh));
    write_file(file("driver.zsh"), kZshDriver);

    auto complete = [&](const std::string& line) {
        // The driver truncates the out file first, so lines left by an earlier call in this test
        // cannot leak into this result.
        auto r = run({zsh->string(), "-f", file("driver.zsh").string(), file("tolv.zsh").string(), file("out").string(), line});
        EXPECT_EQ(r.status, 0) << tolv::testing::describe(r);
        auto out = lines_of(r.out);
        // "<done>" is written by the ^B widget sent after the TAB. Without it, the driver's loop
        // of up to 200 polls 0.05 s apart (about 10 s) ran out before completion finished.
        EXPECT_TRUE(contains(out, "<done>")) << tolv::testing::describe(r);
        return out;
    };
    auto sub = complete("tolv iss");
    EXPECT_TRUE(contains(sub, "issue"));
    // The replaced compadd records only what compadd -O kept as matching the typed prefix, so a
    // command not starting with "iss" must be absent.
    EXPECT_FALSE(contains(sub, "list"));

    auto options = complete("tolv issue create --");
    for (const char* o : {"--summary", "--project", "--help", "--dry-run"}) EXPECT_TRUE(contains(options, o)) << o;
    EXPECT_FALSE(contains(options, "create"));
}

TEST_F(Completions, FishCompletesSubcommandsAndOptions) {
    TOLV_SKIP_ON_WINDOWS("the completion script is loaded by fish, a POSIX shell");
    auto fish = find_shell("fish");
    if (!fish) GTEST_SKIP() << "fish is not installed";
    write_file(file("tolv.fish"), script_for(Shell::Fish));
    auto complete = [&](const std::string& line) {
        // Under -c, fish puts the trailing arguments in $argv, so $argv[1] is the script and
        // $argv[2] the line; `complete -C` prints each candidate, optionally followed by a tab and
        // a description.
        auto r = run({fish->string(), "--no-config", "-c", "source $argv[1]; complete -C $argv[2]", file("tolv.fish").string(), line});
        EXPECT_EQ(r.status, 0) << tolv::testing::describe(r);
        // An empty stderr shows that the script loaded without fish reporting anything.
        EXPECT_EQ(r.err, "");
        std::vector<std::string> names;
        // Only the text before the first tab is kept, dropping fish's description column.
        for (const auto& l : lines_of(r.out)) names.push_back(l.substr(0, l.find('\t')));
        return names;
    };
    EXPECT_EQ(complete("tolv iss"), (std::vector<std::string>{"issue"}));
    auto options = complete("tolv issue create --");
    for (const char* o : {"--summary", "--project", "--help", "--dry-run"}) EXPECT_TRUE(contains(options, o)) << o;
    // The trailing space starts a new word, the value of --group-by, so exactly the option's fixed
    // values are expected, in this order.
    EXPECT_EQ(complete("tolv list --group-by "), (std::vector<std::string>{"none", "project"}));
}

// elvish loads its editor only when interactive: an rc file run under `script` (a
// pseudo-terminal) loads the script and calls the registered argument completer, as the
// editor does on TAB.
TEST_F(Completions, ElvishCompletesSubcommandsAndOptions) {
    TOLV_SKIP_ON_WINDOWS("the completion script is loaded by elvish under script(1) on a pseudo-terminal");
    auto elvish = find_shell("elvish");
    auto script_cmd = find_shell("script");
    if (!elvish) GTEST_SKIP() << "elvish is not installed";
    if (!script_cmd) GTEST_SKIP() << "script (util-linux) is not installed";
    write_file(file("tolv.elv"), script_for(Shell::Elvish));
    auto complete = [&](const std::vector<std::string>& words) {
        std::string call;
        for (const auto& w : words) call += " '" + w + "'";
        // The rc file evaluates the script, calls the registered completer with the quoted words,
        // writes each candidate's stem to the out file and exits, so the interactive session ends
        // by itself.
        write_file(file("rc.elv"), "eval (slurp < " + file("tolv.elv").string() + ")\n" +
                                       "$edit:completion:arg-completer[tolv]" + call + " | each {|c| echo $c[stem] } > " +
                                       file("out").string() + "\nexit 0\n");
        // The old out file is removed first, so a run that writes nothing cannot pass on the
        // previous call's candidates.
        std::filesystem::remove(file("out"));
        // util-linux script runs elvish on a pseudo-terminal: -q keeps it quiet, -e returns the
        // child's exit status, -c names the command, and the typescript goes to /dev/null.
        auto r = run({script_cmd->string(), "-qec", elvish->string() + " -rc " + file("rc.elv").string(), "/dev/null"});
        EXPECT_EQ(r.status, 0) << tolv::testing::describe(r);
        return lines_of(read_file(file("out")));
    };
    EXPECT_EQ(complete({"tolv", "iss"}), (std::vector<std::string>{"issue"}));
    auto options = complete({"tolv", "issue", "create", "--"});
    for (const char* o : {"--summary", "--project", "--help", "--dry-run"}) EXPECT_TRUE(contains(options, o)) << o;
    EXPECT_FALSE(contains(options, "create"));
}

// A small tree with the awkward parts: quotes in help texts (also the typographic ones that
// PowerShell reads as quotes), options that differ only in case, fixed values, files.
tolv::cli::Command small_tree() {
    using tolv::cli::Arg;
    using tolv::cli::Command;
    using tolv::cli::ValueType;
    // Makes an option whose value type is Path, so scripts may offer file names for it.
    auto path_option = [](std::string id) {
        Arg a = Arg::option(std::move(id));
        a.value_type = ValueType::Path;
        return a;
    };
    Command root("tolv", "A test tree");
    root.version = "0.0.0";
    root.arg(path_option("config").make_global().help_text("Config file"));
    root.arg(Arg::count("verbose").short_('v').make_global().help_text("More output, e.g. 'debug'"));
    Command issue("issue", "Work with issues");
    Command create("create", "Create an issue\nSecond line is left out");
    // Typographic single quotes, an apostrophe and straight double quotes in one help text test
    // each shell's quoting.
    create.arg(Arg::option("summary").require().help_text("It\u2019s the \u2018title\u2019, not \"the body\""));
    // A fixed value's description can hold an apostrophe too, and one value has an empty
    // description.
    create.arg(Arg::option("type").choices({{"Bug", "Something's broken"}, {"Task", ""}}).help_text("Issue type"));
    create.arg(path_option("file").short_('V').help_text("Attachment"));
    // A hidden flag, which the golden script shows must not be offered.
    create.arg(Arg::flag("secret").hide().help_text("Never offered"));
    issue.subcommand(std::move(create));
    issue.require_subcommand();
    root.subcommand(std::move(issue));
    Command completions("completions", "Print a script");
    completions.arg(Arg::positional_arg("shell").require().choices({{"bash", ""}, {"zsh", ""}}).help_text("Shell"));
    root.subcommand(std::move(completions));
    // Given the same always-empty lookup as the real tree.
    tolv::cli::finish_tree(root, [](std::string_view) { return std::nullopt; });
    return root;
}

TEST_F(Completions, PowerShellScriptMatchesGoldenFile) {
    const fs::path golden = fs::path(TOLV_TESTS_DIR) / "commands" / "completions" / "golden" / "completions.ps1";
    const std::string script = tolv::completions::generate(small_tree(), Shell::PowerShell, "tolv");
    // Setting TOLV_UPDATE_GOLDEN to any value, even an empty one, rewrites the golden file before
    // the comparison, which then passes trivially.
    if (std::getenv("TOLV_UPDATE_GOLDEN")) write_file(golden, script);
    EXPECT_EQ(script, read_file(golden)) << "regenerate with TOLV_UPDATE_GOLDEN=1 after checking the difference";
}

// Every command, option and fixed value of the real tree is in every script, and nothing hidden.
TEST_F(Completions, EveryScriptCoversTheWholeTree) {
    const auto tree = tolv::cli::Cli::command([](std::string_view) { return std::nullopt; });
    // Each item with the spellings a script may use for it (fish names long options "-l 'x'").
    std::vector<std::vector<std::string>> expected;
    std::vector<std::vector<std::string>> hidden;
    // The recursive walk passes itself as self. Keys join command names with "__", for example
    // "tolv__issue__create", and a script must contain each key as a word. Hidden options and
    // their fixed values go to a separate list.
    auto walk = [&](auto&& self, const tolv::cli::Command& c, const std::string& key) -> void {
        expected.push_back({key});
        for (const auto& a : c.args) {
            auto& into = a.hidden ? hidden : expected;
            // Positional arguments get no option spelling, but their fixed values are still
            // expected, as are those of options.
            if (!a.positional && a.long_name) into.push_back({"--" + *a.long_name, "-l '" + *a.long_name + "'"});
            for (const auto& v : a.possible_values) into.push_back({v.name});
        }
        for (const auto& sub : c.subcommands) self(self, sub, key + "__" + sub.name);
    };
    walk(walk, tree, "tolv");
    // A guard that the walk reached a command nested two levels deep, so a broken walk cannot pass
    // with too few items.
    ASSERT_TRUE(std::find(expected.begin(), expected.end(), std::vector<std::string>{"tolv__issue__daily-sync"}) !=
                expected.end());
    ASSERT_FALSE(hidden.empty());  // list --all

    // Whether `word` stands in `script` as a whole word (not as the start of a longer one).
    auto has_word = [](const std::string& script, const std::string& word) {
        // Every occurrence is tried, and one followed by a letter, digit, '-' or '_' does not
        // count: "--dry-run" found only inside "--dry-run-x" is not a match. The end of the script
        // counts as a boundary, and only the following character is checked, not the preceding
        // one.
        for (std::size_t at = script.find(word); at != std::string::npos; at = script.find(word, at + 1)) {
            const char next = at + word.size() < script.size() ? script[at + word.size()] : ' ';
            if (!std::isalnum(static_cast<unsigned char>(next)) && next != '-' && next != '_') return true;
        }
        return false;
    };
    for (Shell shell : tolv::cli::all_shells()) {
        const std::string script = script_for(shell);
        for (const auto& spellings : expected) {
            const bool found = std::any_of(spellings.begin(), spellings.end(),
                                           [&](const std::string& w) { return has_word(script, w); });
            EXPECT_TRUE(found) << spellings[0] << " missing for " << tolv::cli::value_name(shell);
        }
        // Every spelling of a hidden item must be absent as a whole word from every script, not
        // just one spelling.
        for (const auto& spellings : hidden)
            for (const auto& w : spellings) EXPECT_FALSE(has_word(script, w)) << w << " offered by " << tolv::cli::value_name(shell);
    }
}

}  // namespace
