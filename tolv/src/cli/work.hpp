#pragma once
// Argument records of `work add|check|list|delete`.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/general.hpp"

namespace tolv::cli {

struct WorkAddArgs {
    std::string issue_id;
    std::uint32_t minutes = 0;
    std::vector<std::string> description;
    bool json = false;
    static void declare(Command& c);
    static WorkAddArgs from_matches(const Matches& m);
};

struct WorkCheckArgs {
    std::optional<std::string> date;
    bool json = false;
    static void declare(Command& c);
    static WorkCheckArgs from_matches(const Matches& m);
};

struct WorkListArgs {
    std::string issue_id;
    bool json = false;
    static void declare(Command& c);
    static WorkListArgs from_matches(const Matches& m);
};

struct WorkDeleteArgs {
    std::string issue_id;
    std::string work_id;
    bool yes = false;
    bool json = false;
    static void declare(Command& c);
    static WorkDeleteArgs from_matches(const Matches& m);
};

struct WorkCommands {
    struct Add : WorkAddArgs {};
    struct Check : WorkCheckArgs {};
    struct List : WorkListArgs {};
    struct Delete : WorkDeleteArgs {};
    std::variant<Add, Check, List, Delete> value;

    static void declare(Command& work);
    static WorkCommands from_matches(const Matches& work);
    TOLV_CLI_VISIT
};

}  // namespace tolv::cli
