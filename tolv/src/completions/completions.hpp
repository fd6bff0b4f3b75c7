#pragma once
// Shell-completion scripts, generated from the command-line model.
//
// Every script holds the same tables, one entry per command of the tree: its subcommands, its
// options (with which of them take a value, and what that value may be) and what its
// positionals may be; and a small walker in the shell's own language that follows the words
// typed so far through those tables to the command being completed. Nothing about a
// particular command is written here: add a command to the model and every script knows it.
#include <string>
#include <string_view>

#include "cli/general.hpp"
#include "cli/model.hpp"

namespace tolv::completions {

// The completion script for `shell`, for the program called `bin` with the command tree `root`
// (a finished tree, as `Cli::command()` gives it).
std::string generate(const cli::Command& root, cli::Shell shell, std::string_view bin);

}  // namespace tolv::completions
