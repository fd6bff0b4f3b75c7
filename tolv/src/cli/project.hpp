/*
 * Declares the records that the project subcommands are parsed into, and the two command groups
 * that choose among them. Each group holds the chosen subcommand in a variant whose alternatives
 * are thin wrappers over the records. Each group also lists the same wrappers, in the same order,
 * in a `subcommands` tuple with their names and help lines. Each record's static bindings() is
 * defined in project.cpp.
 */
#pragma once
// Argument records of `project list|show|states` and `project vcs list|show|add|update|delete`.
#include <optional>
#include <string>
#include <variant>

#include "cli/general.hpp"

namespace tolv::cli {

struct ProjectListArgs {
    bool json = false;
    static Bindings<ProjectListArgs> bindings();
};

struct ProjectShowArgs {
    std::string short_name;
    bool json = false;
    static Bindings<ProjectShowArgs> bindings();
};

struct ProjectStatesArgs {
    std::string short_name;
    bool json = false;
    static Bindings<ProjectStatesArgs> bindings();
};

struct ProjectVcsListArgs {
    std::string short_name;
    bool enabled_only = false;
    bool json = false;
    static Bindings<ProjectVcsListArgs> bindings();
};

struct ProjectVcsShowArgs {
    std::string short_name;
    std::string id;
    bool json = false;
    static Bindings<ProjectVcsShowArgs> bindings();
};

struct ProjectVcsAddArgs {
    std::string short_name;
    std::string server;
    std::string path;
    // Empty when the option is not given.
    std::optional<std::string> branch_spec;
    bool disabled = false;
    bool json = false;
    static Bindings<ProjectVcsAddArgs> bindings();
};

struct ProjectVcsUpdateArgs {
    std::string short_name;
    std::string id;
    // Unset when the option is absent, which a plain bool could not tell apart from false.
    std::optional<bool> enabled;
    std::optional<std::string> path;
    std::optional<std::string> branch_spec;
    bool json = false;
    static Bindings<ProjectVcsUpdateArgs> bindings();
};

struct ProjectVcsDeleteArgs {
    std::string short_name;
    std::string id;
    bool json = false;
    static Bindings<ProjectVcsDeleteArgs> bindings();
};

struct ProjectVcsCommands {
    // Each wrapper derives from its record only to give the variant a type named for its
    // subcommand; it adds no members.
    struct List : ProjectVcsListArgs {};
    struct Show : ProjectVcsShowArgs {};
    struct Add : ProjectVcsAddArgs {};
    struct Update : ProjectVcsUpdateArgs {};
    struct Delete : ProjectVcsDeleteArgs {};
    std::variant<List, Show, Add, Update, Delete> value;
    static constexpr auto subcommands = std::make_tuple(
        sub<List>("list", "List VCS processors (id, server, path, enabled, type)"),
        sub<Show>("show", "Show every setting of one processor by id"),
        sub<Add>("add", "Add a Gitea/Forgejo processor referencing an existing VCS server"),
        sub<Update>("update", "Update a processor's enabled / path / branch spec"),
        sub<Delete>("delete", "Delete a processor by id"));
};

// The top level of `project`. Vcs derives from ProjectVcsCommands, so choosing it leads on to a
// second variant and subcommand list one level down.
struct ProjectCommands {
    struct List : ProjectListArgs {};
    struct Show : ProjectShowArgs {};
    struct States : ProjectStatesArgs {};
    // Holds the chosen VCS subcommand directly.
    struct Vcs : ProjectVcsCommands {};
    std::variant<List, Show, States, Vcs> value;

    static constexpr auto subcommands = std::make_tuple(
        sub<List>("list", "List all projects (short name + id)"),
        sub<Show>("show", "Show project metadata by short name"),
        sub<States>("states", "List the valid State values for a project"),
        sub<Vcs>("vcs", "Manage the VCS integration processors configured on a project"));
};

}  // namespace tolv::cli
