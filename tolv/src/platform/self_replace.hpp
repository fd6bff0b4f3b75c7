#pragma once
// The platform's part of the self-update: the build to fetch, whether the executable's directory
// takes new files, the staged new executable, and replacing the file of the running program (the
// swap).
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/signals.hpp"
#include "youtrack_client/error.hpp"

namespace tolv::platform {

// Why a file could not be created in a directory: `denied` when the system refused access,
// `error` the system's error either way.
struct WriteProbeFailure {
    bool denied = false;
    youtrack_client::Error error;
};

// The name of the registry's build for this operating system and processor; none where no
// build is published for them.
std::optional<std::string_view> update_asset_name();

// A path of the executable in a directory its user owns, as an example in the platform's form.
std::string_view owned_executable_example();

// Creates a new file of our own naming in `dir` and removes it again. Nothing when that worked.
std::optional<WriteProbeFailure> probe_write_access(const std::filesystem::path& dir);

// Writes `bytes` to `staging` as a new file with the permissions `mode` (where the system has such
// bits), flushed to disk. The file is made only where nothing has that name, a link included:
// anything there is left as it was and the system's error thrown. Together with the file, in a
// step no interrupt splits, `remove_on_interrupt` is set up for it, so that it never removes what
// another made. A failed write removes the file and its clean-up again. Throws the system's
// error.
void write_new_executable(const std::filesystem::path& staging, std::string_view bytes, std::filesystem::perms mode,
                          std::optional<RemoveOnInterrupt>& remove_on_interrupt);

// Makes the file at `staged` the file at `executable`, the path of the running program. On
// Windows, where a running program's file cannot be replaced or removed, the running file is
// moved aside, the staged one moved into its place, and a short-lived process removes the old
// file once this program has ended. When the staged file cannot be moved in, the old file is
// put back. Throws the system's error.
void replace_running_executable(const std::filesystem::path& staged, const std::filesystem::path& executable);

}  // namespace tolv::platform
