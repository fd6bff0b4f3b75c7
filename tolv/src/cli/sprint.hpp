#pragma once
// Argument records of `sprint list|current|create|update`.
#include <optional>
#include <string>
#include <variant>

#include "cli/general.hpp"

namespace tolv::cli {

struct SprintListArgs {
    std::optional<std::string> board;
    bool json = false;
    static void declare(Command& c);
    static SprintListArgs from_matches(const Matches& m);
};

struct SprintCurrentArgs {
    std::optional<std::string> board;
    bool json = false;
    static void declare(Command& c);
    static SprintCurrentArgs from_matches(const Matches& m);
};

struct SprintCreateArgs {
    std::optional<std::string> board;
    std::string name;
    std::optional<std::string> start;
    std::optional<std::string> finish;
    bool json = false;
    static void declare(Command& c);
    static SprintCreateArgs from_matches(const Matches& m);
};

struct SprintUpdateArgs {
    std::string sprint;
    std::optional<std::string> board;
    std::optional<std::string> name;
    std::optional<std::string> start;
    std::optional<std::string> finish;
    bool json = false;
    static void declare(Command& c);
    static SprintUpdateArgs from_matches(const Matches& m);
};

struct SprintCommands {
    struct List : SprintListArgs {};
    struct Current : SprintCurrentArgs {};
    struct Create : SprintCreateArgs {};
    struct Update : SprintUpdateArgs {};
    std::variant<List, Current, Create, Update> value;

    static void declare(Command& sprint);
    static SprintCommands from_matches(const Matches& sprint);
    TOLV_CLI_VISIT
};

}  // namespace tolv::cli
