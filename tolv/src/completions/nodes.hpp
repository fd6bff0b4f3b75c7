#pragma once
// The command tree flattened into what a completion script needs (private to the generators).
#include <string>
#include <string_view>
#include <vector>

#include "cli/model.hpp"

namespace tolv::completions::detail {

struct Word {
    std::string text;  // "--board", "-q", "create", "bash"
    std::string help;  // first line of the help text; may be empty
};

struct Option {
    std::vector<std::string> forms;  // "--long" and/or "-s"
    std::string help;
    bool takes_value = false;
    bool path_value = false;       // complete files
    std::vector<Word> choices;     // fixed value texts
};

struct Node {
    std::string key;                // "tolv", "tolv__issue__create": the walker's name for it
    std::vector<Word> subcommands;
    std::vector<Option> options;
    std::vector<Word> positional_choices;  // fixed value texts of its positionals
    bool positional_path = false;          // a positional that takes a file

    // Every option form, with its help: "--board", "-h", "--help", ...
    std::vector<Word> option_words() const;
    // The forms of the options that take a value.
    std::vector<std::string> value_forms() const;
};

// Every command of the tree, parents before children. Hidden arguments are left out.
std::vector<Node> flatten(const cli::Command& root, std::string_view bin);

// Path keys join command names with this.
inline constexpr std::string_view kKeySeparator = "__";

// Text quoted as one single-quoted word where a quote is written by doubling it
// (PowerShell also reads the typographic single quotes as quotes).
std::string quote_doubling(std::string_view text, bool typographic_too = false);
// Text quoted as one single-quoted word of a POSIX-like shell: ' becomes '\''.
std::string quote_posix(std::string_view text);
// Text quoted as one single-quoted word of fish: \ and ' escaped with a backslash.
std::string quote_fish(std::string_view text);

}  // namespace tolv::completions::detail
