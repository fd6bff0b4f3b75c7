#pragma once
// Names from the service that the program would use as file names of its own accord.
#include <string_view>

namespace tolv::commands {

// Whether `name` may name a file in the current directory: one path component (not empty,
// not "." or "..", no "/", "\" or NUL) without control characters (C0, DEL, C1), which would
// turn a directory listing or a shell's completion into something else.
bool usable_server_file_name(std::string_view name);

}  // namespace tolv::commands
