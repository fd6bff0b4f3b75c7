#pragma once
// The parsed command line of tolv and the entries that produce it.
//
//   tolv::cli::Cli cli = tolv::cli::Cli::parse(argc, argv);   // prints and exits on help/errors
//   commands::route(cli.subcommand,
//       [&](const tolv::cli::Commands::List& list) { ... list.query ... },
//       [&](const tolv::cli::Commands::Issue& issue) { commands::route(issue.subcommand, ...); },
//       ...);   // one handler per alternative, or it does not compile (commands/route.hpp)
//
// In-process (tests, embedding): `parse_command_line(argv, env)` returns either the `Cli` or
// the exit status with the texts for standard output and standard error.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/article.hpp"
#include "cli/general.hpp"
#include "cli/issue.hpp"
#include "cli/matches.hpp"
#include "cli/model.hpp"
#include "cli/project.hpp"
#include "cli/sprint.hpp"
#include "cli/work.hpp"

namespace tolv::cli {

// The top-level command; alternatives in declaration order (the dispatcher's routing order).
struct Commands {
    struct Auth {
        AuthCommands subcommand;
    };
    struct List : ListArgs {};
    struct Board {
        BoardCommands subcommand;
    };
    struct Sprint {
        SprintCommands subcommand;
    };
    struct Issue {
        IssueCommands subcommand;
    };
    struct Config {
        ConfigCommands subcommand;
    };
    struct Work {
        WorkCommands subcommand;
    };
    struct User {
        UserCommands subcommand;
    };
    struct Project {
        ProjectCommands subcommand;
    };
    struct Article {
        ArticleCommands subcommand;
    };
    struct Open : OpenArgs {};
    struct Search : SearchArgs {};
    struct Completions : CompletionsArgs {};
    struct Version {
        // Absent for `tolv version` alone, which shows the version.
        std::optional<VersionCommands> subcommand;
    };
    std::variant<Auth, List, Board, Sprint, Issue, Config, Work, User, Project, Article, Open, Search, Completions,
                 Version>
        value;

    static constexpr auto subcommands = std::make_tuple(
        sub<Auth>("auth", "Authenticate against a YouTrack instance"),
        sub<List>("list", "List issues with optional filters"),
        sub<Board>("board", "Manage agile boards"),
        sub<Sprint>("sprint", "Manage sprints"),
        sub<Issue>("issue", "Inspect and modify issues"),
        sub<Config>("config", "Manage CLI configuration"),
        sub<Work>("work", "Manage work items"),
        sub<User>("user", "Look up YouTrack users"),
        sub<Project>("project", "Inspect YouTrack projects"),
        sub<Article>("article", "Manage YouTrack Knowledge Base articles (pull / edit / push as Markdown)"),
        sub<Open>("open", "Print (or open in a browser) the YouTrack URL for an issue"),
        sub<Search>("search", "Free-text issue search (shorthand for `list --query`)"),
        sub<Completions>("completions", "Print shell completions for the given shell"),
        sub<Version>("version", "Show version, check for updates, or replace the running binary"));
};

struct Cli {
    std::optional<std::filesystem::path> config;
    std::optional<std::string> instance;
    bool quiet = false;
    bool dry_run = false;
    std::uint8_t verbose = 0;
    Commands subcommand;

    // The complete command tree, finished (globals copied, help and version added), reading
    // the environment fall-backs from `env` (the process environment by default).
    static Command command(const EnvLookup& env = process_env);

    // Parses the process arguments. Returns only on success: help and version go to standard
    // output with status 0, usage errors to standard error with status 2, and the process ends.
    static Cli parse(int argc, const char* const* argv);
    static Cli parse(int argc, char** argv);

    // The global options and the chosen command.
    static Cli from_matches(const Matches& root);
};

// The result of parsing without ending the process.
struct ParseOutcome {
    std::optional<Cli> cli;  // set when parsing succeeded
    int exit_status = 0;     // otherwise: 0 (help, version) or 2 (usage error)
    std::string out;         // text for standard output
    std::string err;         // text for standard error
};

// `argv` holds the process arguments, the program path first.
ParseOutcome parse_command_line(const std::vector<std::string>& argv, const EnvLookup& env = process_env);

}  // namespace tolv::cli
