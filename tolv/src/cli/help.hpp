#pragma once
// Help pages, usage lines and usage-error texts, all produced from the command tree.
// Output is plain text (no colour), wrapped at 100 columns.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/model.hpp"

namespace tolv::cli {

// The commands from the root down to the one concerned; the root first.
using CommandPath = std::vector<const Command*>;

// "tolv issue create [OPTIONS] --project <PROJECT> --summary <SUMMARY>"
std::string render_usage(const CommandPath& path);

// The help page of the last command of `path`. The long form (`--help` and the `help`
// subcommand) lists possible values with their own help texts, one per line.
std::string render_help(const CommandPath& path, bool long_help);

// "error: <message>", optional context lines, tips, the usage line when wanted, and the
// hint to use --help.
std::string format_usage_error(const CommandPath& path, std::string_view message,
                               const std::vector<std::string>& context_lines,
                               const std::vector<std::string>& tips, bool with_usage);

// The candidate most similar to `input`, when one is similar enough to be a likely typo.
std::optional<std::string> did_you_mean(std::string_view input, const std::vector<std::string>& candidates);


// Jaro similarity of two texts, 0 (nothing alike) to 1 (equal).
double jaro_similarity(std::string_view a, std::string_view b);

}  // namespace tolv::cli
