#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "cli/article.hpp"
#include "commands/context.hpp"

namespace tolv::commands::article::push {

// Sends the edited title and body of an article file back to the service and rewrites the
// file's front matter from the answer. Refuses when the service has a newer version than
// the file recorded, unless --ignore-stale.
void run(Context& ctx, const cli::ArticlePushArgs& args);

// The whole article file as UTF-8 text; fails with "read {path}".
std::string read_file(const std::filesystem::path& path);

// Replaces the file with `text` through a temporary file and a rename, keeping its
// permissions, so that a failure leaves the old file whole; fails with "rewrite {path}".
void write_back(const std::filesystem::path& path, std::string_view text);

// `write_back`, unless the file no longer holds `read_text` (the text the command read at
// its start): edits saved while the command talked to the service are never overwritten.
// Fails with "rewrite {path}" over "the file changed while tolv was working on it; it was
// left as it is".
void write_back_unless_changed(const std::filesystem::path& path, std::string_view read_text, std::string_view text);

}  // namespace tolv::commands::article::push
