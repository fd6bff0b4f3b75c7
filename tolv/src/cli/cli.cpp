#include "cli/cli.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "cli/help.hpp"
#include "cli/parser.hpp"
#include "tolv/build_info.hpp"

namespace tolv::cli {

namespace {

Command group_command(const char* name, const char* about, void (*declare_subs)(Command&)) {
    Command c(name, about);
    c.require_subcommand();
    declare_subs(c);
    return c;
}

Command leaf_command(const char* name, const char* about, void (*declare_args)(Command&)) {
    Command c(name, about);
    declare_args(c);
    return c;
}

void declare_globals(Command& root) {
    root.arg(Arg::option("config", ValueType::Path)
                 .env_var("TOLVANE_CONFIG")
                 .make_global()
                 .help_text("Path to a single config file (bypasses the instance store; mostly for tests)"));
    root.arg(Arg::option("instance")
                 .env_var("TOLVANE_INSTANCE")
                 .make_global()
                 .help_text("Instance name to use, overriding the default for this command only"));
    root.arg(Arg::flag("quiet").short_('q').make_global().help_text(
        "Suppress non-error output (mutations still print errors)"));
    root.arg(Arg::flag("dry_run").make_global().help_text("Show what a mutation would do without actually sending it"));
    root.arg(Arg::count("verbose").short_('v').make_global().help_text(
        "Verbosity: -v = info, -vv = debug, -vvv = trace. `TOLVANE_LOG` overrides this"));
}

}  // namespace

void Commands::declare(Command& root) {
    root.subcommand(group_command("auth", "Authenticate against a YouTrack instance", &AuthCommands::declare));
    root.subcommand(leaf_command("list", "List issues with optional filters", &ListArgs::declare));
    root.subcommand(group_command("board", "Manage agile boards", &BoardCommands::declare));
    root.subcommand(group_command("sprint", "Manage sprints", &SprintCommands::declare));
    root.subcommand(group_command("issue", "Inspect and modify issues", &IssueCommands::declare));
    root.subcommand(group_command("config", "Manage CLI configuration", &ConfigCommands::declare));
    root.subcommand(group_command("work", "Manage work items", &WorkCommands::declare));
    root.subcommand(group_command("user", "Look up YouTrack users", &UserCommands::declare));
    root.subcommand(group_command("project", "Inspect YouTrack projects", &ProjectCommands::declare));
    root.subcommand(group_command(
        "article", "Manage YouTrack Knowledge Base articles (pull / edit / push as Markdown)", &ArticleCommands::declare));
    root.subcommand(leaf_command("open", "Print (or open in a browser) the YouTrack URL for an issue", &OpenArgs::declare));
    root.subcommand(
        leaf_command("search", "Free-text issue search (shorthand for `list --query`)", &SearchArgs::declare));
    root.subcommand(
        leaf_command("completions", "Print shell completions for the given shell", &CompletionsArgs::declare));
    Command version("version", "Show version, check for updates, or replace the running binary");
    VersionCommands::declare(version);
    root.subcommand(std::move(version));
}

Commands Commands::from_matches(const Matches& root) {
    auto [name, m] = root.required_subcommand();
    if (name == "auth") return {Auth{AuthCommands::from_matches(*m)}};
    if (name == "list") return {List{ListArgs::from_matches(*m)}};
    if (name == "board") return {Board{BoardCommands::from_matches(*m)}};
    if (name == "sprint") return {Sprint{SprintCommands::from_matches(*m)}};
    if (name == "issue") return {Issue{IssueCommands::from_matches(*m)}};
    if (name == "config") return {Config{ConfigCommands::from_matches(*m)}};
    if (name == "work") return {Work{WorkCommands::from_matches(*m)}};
    if (name == "user") return {User{UserCommands::from_matches(*m)}};
    if (name == "project") return {Project{ProjectCommands::from_matches(*m)}};
    if (name == "article") return {Article{ArticleCommands::from_matches(*m)}};
    if (name == "open") return {Open{OpenArgs::from_matches(*m)}};
    if (name == "search") return {Search{SearchArgs::from_matches(*m)}};
    if (name == "completions") return {Completions{CompletionsArgs::from_matches(*m)}};
    if (name == "version") return {Version{VersionCommands::from_matches(*m)}};
    fail_unknown_subcommand(name);
}

Command Cli::command(const EnvLookup& env) {
    Command root("tolv", "Command-line interface for YouTrack");
    root.version = std::string(build_info::version_banner);
    root.require_subcommand();
    declare_globals(root);
    Commands::declare(root);
    finish_tree(root, env);
    return root;
}

Cli Cli::from_matches(const Matches& root) {
    Cli cli{.config = root.opt_path("config"),
            .instance = root.opt_text("instance"),
            .quiet = root.flag("quiet"),
            .dry_run = root.flag("dry_run"),
            .verbose = root.count("verbose"),
            .subcommand = Commands::from_matches(root)};
    return cli;
}

ParseOutcome parse_command_line(const std::vector<std::string>& argv, const EnvLookup& env) {
    Command root = Cli::command(env);
    std::vector<std::string> words;
    if (argv.size() > 1) words.assign(argv.begin() + 1, argv.end());
    TreeParse parsed = parse_tree(root, words);
    ParseOutcome outcome;
    if (parsed.stop) {
        outcome.exit_status = parsed.stop->status;
        outcome.out = std::move(parsed.stop->out);
        outcome.err = std::move(parsed.stop->err);
        return outcome;
    }
    try {
        outcome.cli = Cli::from_matches(*parsed.matches);
    } catch (const FillError& e) {
        // The tree and the records disagree: reported like a usage error.
        outcome.exit_status = 2;
        outcome.err = format_usage_error(parsed.path, e.message(), {}, {}, true);
    }
    return outcome;
}

namespace {

Cli finish_or_exit(ParseOutcome outcome) {
    if (outcome.cli) return std::move(*outcome.cli);
    std::fputs(outcome.out.c_str(), stdout);
    std::fputs(outcome.err.c_str(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(outcome.exit_status);
}

}  // namespace

Cli Cli::parse(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    return finish_or_exit(parse_command_line(args));
}

Cli Cli::parse(int argc, char** argv) { return parse(argc, const_cast<const char* const*>(argv)); }

Cli Cli::parse() {
    std::vector<std::string> args;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    if (args.empty()) args.emplace_back("tolv");
    return finish_or_exit(parse_command_line(args));
}

}  // namespace tolv::cli
