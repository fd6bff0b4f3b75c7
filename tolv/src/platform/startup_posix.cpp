// On POSIX the arguments and the standard streams already carry the program's bytes unchanged, a
// terminal acts on escape sequences, and an interrupt ends the program with the status the
// shell reports as 130.
#include "platform/startup.hpp"

namespace tolv::platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    return args;
}

void prepare_standard_streams() {}

bool standard_output_shows_colour() { return true; }

void exit_130_on_interrupt() {}

}  // namespace tolv::platform
