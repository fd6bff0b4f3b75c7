#include "commands/io.hpp"

#include <iostream>

#include "platform/terminal.hpp"

namespace tolv::commands {

Io Io::standard() {
    return Io{std::cout, std::cerr, std::cin, platform::stdout_terminal_width(), platform::read_secret_line};
}

}  // namespace tolv::commands
