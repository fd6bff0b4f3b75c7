#pragma once
// What the issue subcommands share: the body texts read from an option or a file, the joining
// of word lists, and the output rule of a mutation (its envelope under --json, otherwise its
// status or dry-run line unless quiet).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/context.hpp"
#include "commands/envelope.hpp"

namespace tolv::commands::issue {

// The body text of an inline option and a file option (a path, or "-" for all of standard
// input). The file wins when both are given; absent when neither is. The text comes exactly as
// read. Failures: "read body from stdin", "read body file '{}'" and "body file '{}' is not
// valid UTF-8" (the path as typed) over their causes.
std::optional<std::string> read_text_arg(Context& ctx, const std::optional<std::string>& inline_text,
                                         const std::optional<std::string>& file);

// Words joined by single spaces.
std::string join_words(const std::vector<std::string>& words);

// The envelope "issue": id, "action": action (own keys follow).
ActionEnvelope issue_envelope(std::string_view issue_id, std::string_view action);

// Under --json the finished envelope (also when quiet); otherwise `line` unless quiet.
void report(Context& ctx, bool json, const ActionEnvelope& envelope, std::string_view line);

}  // namespace tolv::commands::issue
