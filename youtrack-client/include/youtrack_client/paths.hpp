#pragma once
// Paths built from the program's own text. Inside the program text is UTF-8; a path made from
// narrow text reads it in the active code page on Windows, so there the text goes through the
// wide form.
#include <filesystem>
#include <string_view>

#ifdef _WIN32
#include "youtrack_client/win32.hpp"
#endif

namespace youtrack_client {

inline std::filesystem::path path_from_utf8(std::string_view text) {
#ifdef _WIN32
    return std::filesystem::path(win32::to_wide(text));
#else
    return std::filesystem::path(text);
#endif
}

}  // namespace youtrack_client
