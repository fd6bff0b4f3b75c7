#pragma once
// The command tree of tolv as plain data.
//
// One `Command` value describes a command with its arguments and subcommands. The parser,
// the help pages, the usage errors and the shell-completion generators all read this same
// model; nothing about a particular command is written anywhere else. `Cli::command()`
// returns the finished tree: global options already copied into every subcommand, the
// `-h/--help` argument on every command, `-V/--version` on the root and a `help`
// subcommand on every command that has subcommands.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolv::cli {

// What an argument does when it is met on the command line.
enum class ArgAction {
    SetTrue,  // flag: true when given, takes no value
    Count,    // counted flag (-vvv); saturates at 255
    Set,      // takes one value, given at most once
    Append,   // option that may be repeated, one value per occurrence
    Help,     // prints the help of its command
    Version,  // prints the version banner (root only)
};

// The type a value is checked and converted to.
enum class ValueType {
    None,    // flags, counts, help, version
    Text,    // UTF-8 text
    Path,    // file-system path, any bytes
    U32,     // decimal 0..4294967295, one optional leading "+"
    U64,     // decimal 0..18446744073709551615, one optional leading "+"
    Choice,  // exactly one of `possible_values`
};

struct PossibleValue {
    std::string name;
    std::string help;  // empty when the value has no help of its own
};

struct Arg {
    std::string id;                         // field name of the record it fills
    std::optional<std::string> long_name;   // without the leading "--"
    std::optional<char> short_name;         // without the leading "-"
    std::string value_name;                 // shown as <VALUE_NAME>; empty for flags
    ArgAction action = ArgAction::SetTrue;
    ValueType value_type = ValueType::None;
    bool positional = false;
    bool required = false;
    bool multiple = false;  // positional list: takes every remaining positional word
    bool hidden = false;    // accepted but left out of help and completions
    bool global = false;    // copied into every subcommand (after its own arguments)
    std::optional<std::string> default_value;  // text, converted like a given value
    std::optional<std::string> env;            // variable name of the environment fall-back
    std::optional<std::string> env_value;      // value read when the tree was built (set, non-empty)
    std::vector<std::string> conflicts_with;   // ids of arguments that may not be given with it
    std::vector<PossibleValue> possible_values;
    std::string help;

    // Builders following the naming conventions: long option = id with "-" for "_",
    // value name = id in upper case. Values are text until `bind` (cli/binding.hpp) gives them
    // the type of the field they fill.
    static Arg flag(std::string arg_id);
    static Arg count(std::string arg_id);
    static Arg option(std::string arg_id);
    static Arg repeated(std::string arg_id);
    static Arg positional_arg(std::string arg_id);

    Arg& long_(std::string name) { long_name = std::move(name); return *this; }
    Arg& short_(char c) { short_name = c; return *this; }
    Arg& value(std::string name) { value_name = std::move(name); return *this; }
    Arg& require() { required = true; return *this; }
    Arg& many() { multiple = true; return *this; }
    Arg& hide() { hidden = true; return *this; }
    Arg& make_global() { global = true; return *this; }
    Arg& default_(std::string text) { default_value = std::move(text); return *this; }
    Arg& env_var(std::string name) { env = std::move(name); return *this; }
    Arg& conflicts(std::string arg_id) { conflicts_with.push_back(std::move(arg_id)); return *this; }
    Arg& choices(std::vector<PossibleValue> values) {
        value_type = ValueType::Choice;
        possible_values = std::move(values);
        return *this;
    }
    Arg& help_text(std::string text) { help = std::move(text); return *this; }

    bool takes_value() const { return action == ArgAction::Set || action == ArgAction::Append; }
    // "--sprint <SPRINT>", "-y, --yes", "<ISSUE_ID>", "[TEXT]..."
    std::string display() const;
};

struct Command {
    std::string name;
    std::string about;
    std::optional<std::string> version;  // root only
    std::vector<Arg> args;
    std::vector<Command> subcommands;
    bool subcommand_required = false;
    bool help_on_empty = false;      // given with no arguments at all: help on stderr, status 2
    bool is_help_command = false;    // the generated `help` subcommand

    Command() = default;
    Command(std::string name_, std::string about_) : name(std::move(name_)), about(std::move(about_)) {}

    Command& arg(Arg a) { args.push_back(std::move(a)); return *this; }
    Command& subcommand(Command c) { subcommands.push_back(std::move(c)); return *this; }
    Command& require_subcommand() { subcommand_required = true; help_on_empty = true; return *this; }

    const Arg* find_arg(std::string_view id) const;
    const Arg* find_long(std::string_view long_opt) const;
    const Arg* find_short(char c) const;
    const Command* find_subcommand(std::string_view name) const;
    Command* find_subcommand_mut(std::string_view name);
    bool has_positionals() const;
};

// Looks up an environment variable; returns nullopt when it is unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// The process environment.
std::optional<std::string> process_env(std::string_view name);

// Finishes a tree built from declarations: fills the environment values of arguments with an
// `env` from `env` (an empty value counts as unset), copies the global arguments of each
// command into its subcommands (after their own arguments, except where a subcommand already
// declares the same id), and adds `-h/--help`, `-V/--version` (when `version` is set) and the
// `help` subcommand.
void finish_tree(Command& root, const EnvLookup& env);

}  // namespace tolv::cli
