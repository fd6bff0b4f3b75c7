#pragma once
// Windows text at the operating system's edge: the program works in UTF-8, the wide Windows API
// in UTF-16. Only the Windows build has these.
#ifdef _WIN32
#include <string>
#include <string_view>
#include <vector>

#include "youtrack_client/error.hpp"

namespace youtrack_client::win32 {

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::wstring to_wide(std::string_view utf8);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view wide);

// A system error code (GetLastError) as shown to people: "Access is denied. (os error 5)".
Error system_error(unsigned long code);

// Throws `context` over the system error `code`.
[[noreturn]] void throw_system_error(std::string context, unsigned long code);

// The program's arguments, program name first, read from the wide command line and split by the
// C runtime's rules, each in UTF-8 (the narrow argv holds only the active code page).
std::vector<std::string> utf8_arguments();

}  // namespace youtrack_client::win32
#endif
