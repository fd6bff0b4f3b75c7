#pragma once
// What the platform does when the program starts: the arguments as UTF-8 texts, and standard
// streams that carry the program's UTF-8 bytes unchanged.
#include <string>
#include <vector>

namespace tolv::platform {

// The program's arguments, program name first, in UTF-8. On Windows they come from the wide
// command line, since `argv` holds only what the active code page can express.
std::vector<std::string> program_arguments(int argc, char** argv);

// Standard input, output and error pass bytes unchanged (no line-end translation). Output to a
// console is written in whole lines and shown as UTF-8 text, with escape sequences turned on
// where the console can, until the program ends.
void prepare_standard_streams();

// Whether escape sequences written to standard output take effect, so that colours may be
// used: false only for a console that would show them as text.
bool standard_output_shows_colour();

// Ctrl-C (and on Windows Ctrl-Break and closing the console) ends the program with status 130,
// the status a shell gives a program ended by an interrupt.
void exit_130_on_interrupt();

}  // namespace tolv::platform
