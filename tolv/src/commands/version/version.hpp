#pragma once
// tolv version [show|check|update]: the banner, whether the package registry has a newer
// build, and replacing the running executable with it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cli/general.hpp"
#include "commands/context.hpp"
#include "youtrack_client/http.hpp"

namespace tolv::commands::version {

// Absent or `show`: the banner; `check`: the registry's freshness; `update`: the self-update.
void run(Context& ctx, const std::optional<cli::VersionCommands>& commands);

// "tolv {banner}".
void show(Context& ctx);

// What `version check` and `version update` share: the banner and build stamp, the registry's
// download URL for this platform, and the freshness probe that compares the registry's
// Last-Modified date with the build stamp.

// "0.4.0 (0123456789ab, built 2026-12-14T10:00:00Z)"
std::string_view banner();
// The build time, "YYYY-MM-DDTHH:MM:SSZ".
std::string_view build_stamp();
// "https://<registry host>/api/packages/quorvik/generic/tolvane", fixed when the executable is built.
std::string builtin_base_url();

// The name of the published asset for this platform. Fails with "no prebuilt binary published
// for the current platform at {}" (the base URL) on a platform without one.
std::string asset_name(std::string_view base_url);

// The base with every trailing "/" removed, "/latest/" and the asset name.
std::string build_download_url(std::string_view base, std::string_view asset);

// Seconds since 1970 of an RFC 2822 date-time ("Wed, 01 Jan 2025 00:00:01 GMT"), or none.
std::optional<std::int64_t> parse_rfc2822(std::string_view text);
// Seconds since 1970 of an RFC 3339 date-time ("2025-01-01T00:00:00Z"), or none.
std::optional<std::int64_t> parse_rfc3339(std::string_view text);

// Whether the remote instant (RFC 2822) is strictly later than the local one (RFC 3339); none
// when either does not parse.
std::optional<bool> compare_build_dates(std::string_view remote, std::string_view local);

struct RemoteFreshness {
    std::optional<std::string> remote_stamp;  // present only when the dates could be compared
    std::string local_stamp;
    bool remote_is_newer = false;
};

// The freshness decision for an answer that arrived (pure, for tests).
RemoteFreshness freshness_of(const youtrack_client::http::Response& response, std::string_view local_stamp);

// One HEAD request to `url` with a fresh client (no credentials, no time limit; proxies from
// `env`). Fails with the context "HEAD {}" when it cannot be sent; every answer gives a result.
RemoteFreshness fetch_remote_freshness(const std::string& url, const youtrack_client::Env* env);

namespace check {
// Asks the built-in registry whether a newer build is published.
void run(Context& ctx);
}  // namespace check

namespace update {

// Replaces the running executable with the latest published build, only after its SHA-256
// matched the registry's checksum file and the staged copy ran once.
void run(Context& ctx, const cli::UpdateArgs& args);

// Creates and removes a probe file in `dir`. Fails with the permission message when the
// system denies it, else with the context "probe write access for {}".
void check_writable(const std::filesystem::path& dir);

// The first word of `text` (split at Unicode white space), ASCII letters lower-cased, when it is
// exactly 64 hex digits.
std::optional<std::string> first_hex_64(std::string_view text);

// The digest of a checksum file: the BSD layout ("SHA256 (name) = <hex>") or the GNU layout
// ("<hex>  name" on some line).
std::optional<std::string> parse_sha256_sidecar(std::string_view text);

// How long the staged executable may take to answer "--version" before it and everything it
// started are ended.
inline constexpr std::chrono::seconds smoke_test_limit{60};

// Runs the executable once with "--version"; its trimmed output, or an error.
std::string verify_installed_binary(const std::filesystem::path& path,
                                    std::chrono::milliseconds limit = smoke_test_limit);

// The staging file beside the executable: its path with the extension replaced by "new".
std::filesystem::path staging_path(const std::filesystem::path& executable);

}  // namespace update

}  // namespace tolv::commands::version
