#pragma once
// tolv version update: replace the running executable with the latest published build, only
// after its SHA-256 matched the registry's sidecar and the staged copy ran once.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cli/general.hpp"

namespace tolv::commands {
class Context;
}

namespace tolv::commands::version::update {

// Creates and removes a probe file in `dir`. Fails with the permission message when the
// system denies it, else with the context "probe write access for {}".
void check_writable(const std::filesystem::path& dir);

// The first word of `text` (split at Unicode white space), ASCII letters lower-cased, when it is
// exactly 64 hex digits.
std::optional<std::string> first_hex_64(std::string_view text);

// The digest of a checksum file: the BSD layout ("SHA256 (name) = <hex>") or the GNU layout
// ("<hex>  name" on some line).
std::optional<std::string> parse_sha256_sidecar(std::string_view text);

// 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);

// Runs the executable once with "--version"; its trimmed output, or an error.
std::string verify_installed_binary(const std::filesystem::path& path);

// The staging file beside the executable: its path with the extension replaced by "new".
std::filesystem::path staging_path(const std::filesystem::path& executable);

void run(Context& ctx, const cli::UpdateArgs& args);

}  // namespace tolv::commands::version::update
