/*
 * Declares the records that each sprint subcommand is parsed into, and the group whose variant
 * holds the chosen one. The wrappers are listed again, in variant order, in the `subcommands`
 * tuple of names and help lines.
 */
#pragma once
// Argument records of `sprint list|current|create|update`.
#include <optional>
#include <string>
#include <variant>

#include "cli/general.hpp"

namespace tolv::cli {

// List and Current have the same fields but stay distinct record types, each with its own
// bindings.
struct SprintListArgs {
    std::optional<std::string> board;
    bool json = false;
    static Bindings<SprintListArgs> bindings();
};

struct SprintCurrentArgs {
    std::optional<std::string> board;
    bool json = false;
    static Bindings<SprintCurrentArgs> bindings();
};

struct SprintCreateArgs {
    std::optional<std::string> board;
    // Required by create's bindings, so a plain string here; update's `name` is optional because a
    // rename is optional there.
    std::string name;
    std::optional<std::string> start;
    std::optional<std::string> finish;
    bool json = false;
    static Bindings<SprintCreateArgs> bindings();
};

struct SprintUpdateArgs {
    std::string sprint;
    std::optional<std::string> board;
    std::optional<std::string> name;
    std::optional<std::string> start;
    std::optional<std::string> finish;
    bool json = false;
    static Bindings<SprintUpdateArgs> bindings();
};

struct SprintCommands {
    struct List : SprintListArgs {};
    struct Current : SprintCurrentArgs {};
    struct Create : SprintCreateArgs {};
    struct Update : SprintUpdateArgs {};
    std::variant<List, Current, Create, Update> value;

    static constexpr auto subcommands = std::make_tuple(
        sub<List>("list", "List sprints on a board"),
        sub<Current>("current", "Show the current sprint on a board"),
        sub<Create>("create", "Create a new sprint on a board"),
        sub<Update>("update", "Update an existing sprint (rename and / or change dates)"));
};

}  // namespace tolv::cli
