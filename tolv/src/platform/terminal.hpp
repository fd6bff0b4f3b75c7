#pragma once
// Terminal facilities: width of standard output, and reading a secret without echo.
#include <cstddef>
#include <optional>
#include <string>

namespace tolv::platform {

// Columns of the terminal behind standard output that a line may fill; none when it is not a
// terminal.
std::optional<std::size_t> stdout_terminal_width();

// Whether standard input is a terminal.
bool stdin_is_terminal();

// Writes `prompt` to the terminal and reads one line with echo off. Without a terminal on
// standard input it reads one line from standard input instead. Throws youtrack_client::Error
// when nothing can be read (end of input included).
std::string read_secret_line(const std::string& prompt);

}  // namespace tolv::platform
