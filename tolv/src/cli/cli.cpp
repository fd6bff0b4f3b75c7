/*
 * Builds the command tree of tolv, parses the process arguments against it, and turns the matches
 * into a `Cli` or into an exit status with texts to print. `Cli::command` declares the global
 * options and `Cli::from_matches` fills them, both from the same `global_bindings` table, so the
 * tree and the record agree on them. `parse_command_line` never exits the process. `Cli::parse`
 * wraps it and ends the process unless a `Cli` came back.
 */
#include "cli/cli.hpp"

#include <cstdlib>
#include <iostream>

#include "cli/help.hpp"
#include "cli/parser.hpp"
#include "tolv/build_info.hpp"

namespace tolv::cli {

namespace {

// The global options: declared on the root, copied into every command, filling `Cli`.
const Bindings<Cli>& global_bindings() {
    // Constructed once on first call, then reused both when declaring the tree and when filling
    // the record.
    static const Bindings<Cli> bindings{
        bind(&Cli::config, Arg::option("config")
                               .env_var("TOLVANE_CONFIG")
                               .make_global()
                               .help_text("Path to a single config file (bypasses the instance store; mostly for tests)")),
        bind(&Cli::instance, Arg::option("instance")
                                 .env_var("TOLVANE_INSTANCE")
                                 .make_global()
                                 .help_text("Instance name to use, overriding the default for this command only")),
        bind(&Cli::quiet, Arg::flag("quiet").short_('q').make_global().help_text(
                              "Suppress non-error output (mutations still print errors)")),
        bind(&Cli::dry_run,
             Arg::flag("dry_run").make_global().help_text("Show what a mutation would do without actually sending it")),
        bind(&Cli::verbose, Arg::count("verbose").short_('v').make_global().help_text(
                                "Verbosity: -v = info, -vv = debug, -vvv = trace. `TOLVANE_LOG` overrides this")),
    };
    return bindings;
}

}  // namespace

Command Cli::command(const EnvLookup& env) {
    Command root("tolv", "Command-line interface for YouTrack");
    root.version = std::string(build_info::version_banner);
    root.require_subcommand();
    declare_bindings(root, global_bindings());
    declare<Commands>(root);
    // Runs after every declaration, because it works over the whole finished tree.
    finish_tree(root, env);
    return root;
}

Cli Cli::from_matches(const Matches& root) {
    Cli cli{.subcommand = cli::from_matches<Commands>(root)};
    fill_bindings(cli, root, global_bindings());
    return cli;
}

ParseOutcome parse_command_line(const std::vector<std::string>& argv, const EnvLookup& env) {
    Command root = Cli::command(env);
    std::vector<std::string> words;
    // Drops the program path. With no arguments, the word list stays empty.
    if (argv.size() > 1) words.assign(argv.begin() + 1, argv.end());
    TreeParse parsed = parse_tree(root, words);
    ParseOutcome outcome;
    // A stop carries help, version or a usage error, with its status and texts; no `Cli` is built
    // in that case.
    if (parsed.stop) {
        outcome.exit_status = parsed.stop->status;
        outcome.out = std::move(parsed.stop->out);
        outcome.err = std::move(parsed.stop->err);
        return outcome;
    }
    try {
        // Reached only without a stop, which is where `matches` is dereferenced.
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
    // Otherwise it writes both texts and flushes them before `std::exit`, then ends with the
    // outcome's status, so the function only ever returns a parsed `Cli`.
    if (outcome.cli) return std::move(*outcome.cli);
    std::cout << outcome.out << std::flush;
    std::cerr << outcome.err << std::flush;
    std::exit(outcome.exit_status);
}

}  // namespace

Cli Cli::parse(int argc, const char* const* argv) {
    std::vector<std::string> args;
    // Null entries become empty strings, so there is one element per argument.
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    return finish_or_exit(parse_command_line(args));
}

// Adds const so that the `char**` from `main` can be passed straight through.
Cli Cli::parse(int argc, char** argv) { return parse(argc, const_cast<const char* const*>(argv)); }

}  // namespace tolv::cli
