#pragma once
// The generic parser: turns command-line words into `Matches` by walking a finished command
// tree. It knows nothing about particular commands.
#include <optional>
#include <string>
#include <vector>

#include "cli/help.hpp"
#include "cli/matches.hpp"
#include "cli/model.hpp"

namespace tolv::cli {

// Everything that ends a parse without a result: help or version output (status 0, stdout),
// or a usage error and a group's help shown for a missing subcommand (status 2, stderr).
struct ParseStop {
    int status = 0;
    std::string out;
    std::string err;
};

struct TreeParse {
    std::optional<Matches> matches;  // set on success
    CommandPath path;                // the chosen command path on success
    std::optional<ParseStop> stop;   // set otherwise
};

// Parses `words` (the process arguments without the program path) against `root`, a tree
// finished by `finish_tree`. On success the values of the root's global arguments have been
// unified along the chosen command path.
TreeParse parse_tree(const Command& root, const std::vector<std::string>& words);


}  // namespace tolv::cli
