/*
 * Declares the records that each work subcommand is parsed into, and the group whose variant holds
 * the chosen one. The `subcommands` tuple names the same wrappers, in the same order, with their
 * help lines.
 */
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
    // Unsigned 32 bits, so the field holds only whole counts from 0 to 4294967295.
    std::uint32_t minutes = 0;
    std::vector<std::string> description;
    bool json = false;
    static Bindings<WorkAddArgs> bindings();
};

struct WorkCheckArgs {
    // Empty when no date is given; the "today" default in the help text is not applied here.
    std::optional<std::string> date;
    bool json = false;
    static Bindings<WorkCheckArgs> bindings();
};

struct WorkListArgs {
    std::string issue_id;
    bool json = false;
    static Bindings<WorkListArgs> bindings();
};

struct WorkDeleteArgs {
    std::string issue_id;
    std::string work_id;
    bool yes = false;
    bool json = false;
    static Bindings<WorkDeleteArgs> bindings();
};

struct WorkCommands {
    struct Add : WorkAddArgs {};
    struct Check : WorkCheckArgs {};
    struct List : WorkListArgs {};
    struct Delete : WorkDeleteArgs {};
    std::variant<Add, Check, List, Delete> value;

    static constexpr auto subcommands = std::make_tuple(
        sub<Add>("add", "Log a work item"),
        sub<Check>("check", "List issues with no work logged today (or `--date`)"),
        sub<List>("list", "Show work-item history for a single issue"),
        sub<Delete>("delete", "Delete a work item by id"));
};

}  // namespace tolv::cli
