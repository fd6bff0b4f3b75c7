#pragma once
// Replacing the file of the running program (the self-update's swap).
#include <filesystem>

namespace tolv::platform {

// Makes the file at `staged` the file at `executable`, the path of the running program. On
// Windows, where a running program's file cannot be replaced or removed, the running file is
// moved aside, the staged one moved into its place, and a short-lived process removes the old
// file once this program has ended. When the staged file cannot be moved in, the old file is
// put back. Throws the system's error.
void replace_running_executable(const std::filesystem::path& staged, const std::filesystem::path& executable);

}  // namespace tolv::platform
