#pragma once
// Windows command lines. A program started on Windows receives one text and splits it itself:
// programs built on the C runtime follow its quoting rules, while the command interpreter reads
// its own special characters. Only the Windows build has these.
#ifdef _WIN32
#include <string>
#include <string_view>
#include <vector>

namespace tolv::platform::windows {

// `arg` quoted so that the C runtime's argument splitting gives it back unchanged.
std::wstring quote_argument(std::wstring_view arg);

// The command line of `program` with `args`, each quoted by the C runtime's rules.
std::wstring command_line(std::wstring_view program, const std::vector<std::string>& args);

// `text` escaped for the command interpreter outside quotes, so that it reaches the built-in
// command as the same text: separators, redirections, grouping, quotes, escapes and variable
// references lose their meaning, in whatever order they come. Control characters, which would
// end the command, are percent-encoded.
std::wstring cmd_escape(std::string_view text);

// `url` as the target of "start": "start" reads its target once more after the interpreter, ends
// it at white space and splits it at ";", "," and "=" (running what follows), and a quote starts
// a quoted stretch. These characters, and control characters, are percent-encoded, so that the
// whole address reaches the browser and no part of it is read as a program, a file or a parameter.
std::string start_target(std::string_view url);

// The interpreter's arguments that hand `url` to `builtin` with an empty window title:
// `/V:OFF /C <builtin> "" <url escaped>`, delayed expansion off. The browser launch uses the
// built-in "start", with the URL in its `start_target` form.
std::wstring cmd_builtin_arguments(std::wstring_view builtin, std::string_view url);

// The path of the system's command interpreter (cmd.exe in the system directory, never one
// found through the current directory or PATH).
std::wstring command_interpreter();

}  // namespace tolv::platform::windows
#endif
