#pragma once
// Argument records of `project list|show|states` and `project vcs list|show|add|update|delete`.
#include <optional>
#include <string>
#include <variant>

#include "cli/general.hpp"

namespace tolv::cli {

struct ProjectListArgs {
    bool json = false;
    static void declare(Command& c);
    static ProjectListArgs from_matches(const Matches& m);
};

struct ProjectShowArgs {
    std::string short_name;
    bool json = false;
    static void declare(Command& c);
    static ProjectShowArgs from_matches(const Matches& m);
};

struct ProjectStatesArgs {
    std::string short_name;
    bool json = false;
    static void declare(Command& c);
    static ProjectStatesArgs from_matches(const Matches& m);
};

struct ProjectVcsListArgs {
    std::string short_name;
    bool enabled_only = false;
    bool json = false;
    static void declare(Command& c);
    static ProjectVcsListArgs from_matches(const Matches& m);
};

struct ProjectVcsShowArgs {
    std::string short_name;
    std::string id;
    bool json = false;
    static void declare(Command& c);
    static ProjectVcsShowArgs from_matches(const Matches& m);
};

struct ProjectVcsAddArgs {
    std::string short_name;
    std::string server;
    std::string path;
    std::optional<std::string> branch_spec;
    bool disabled = false;
    bool json = false;
    static void declare(Command& c);
    static ProjectVcsAddArgs from_matches(const Matches& m);
};

struct ProjectVcsUpdateArgs {
    std::string short_name;
    std::string id;
    std::optional<bool> enabled;
    std::optional<std::string> path;
    std::optional<std::string> branch_spec;
    bool json = false;
    static void declare(Command& c);
    static ProjectVcsUpdateArgs from_matches(const Matches& m);
};

struct ProjectVcsDeleteArgs {
    std::string short_name;
    std::string id;
    bool json = false;
    static void declare(Command& c);
    static ProjectVcsDeleteArgs from_matches(const Matches& m);
};

struct ProjectVcsCommands {
    struct List : ProjectVcsListArgs {};
    struct Show : ProjectVcsShowArgs {};
    struct Add : ProjectVcsAddArgs {};
    struct Update : ProjectVcsUpdateArgs {};
    struct Delete : ProjectVcsDeleteArgs {};
    std::variant<List, Show, Add, Update, Delete> value;

    // Adds the five subcommands to the `vcs` command (already marked as requiring one).
    static void declare(Command& vcs);
    static ProjectVcsCommands from_matches(const Matches& vcs);
    TOLV_CLI_VISIT
};

struct ProjectCommands {
    struct List : ProjectListArgs {};
    struct Show : ProjectShowArgs {};
    struct States : ProjectStatesArgs {};
    // Holds the chosen VCS subcommand directly.
    struct Vcs : ProjectVcsCommands {};
    std::variant<List, Show, States, Vcs> value;

    static void declare(Command& project);
    static ProjectCommands from_matches(const Matches& project);
    TOLV_CLI_VISIT
};

}  // namespace tolv::cli
