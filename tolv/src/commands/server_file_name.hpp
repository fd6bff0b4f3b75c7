#pragma once
// Names from the service that the program would use as file names of its own accord.
#include <string_view>

#include "platform/file_names.hpp"

namespace tolv::commands {

// Whether `name` may name a file in the current directory: one path component (not empty,
// not "." or "..", no "/", "\" or NUL) without control characters (C0, DEL, C1) or the
// invisible characters that reorder text (see presentation::visible), which would turn a
// directory listing or a shell's completion into something else; under the Windows rules also
// nothing that Windows reads as a drive, a data stream, a device or another, shorter name, and
// nothing of the shape of a short 8.3 alias ("IMPORT~1.TXT"), which may stand for another file.
bool usable_server_file_name(std::string_view name, platform::FileNameRules rules);

// The same under the rules of the platform the program runs on.
bool usable_server_file_name(std::string_view name);

}  // namespace tolv::commands
