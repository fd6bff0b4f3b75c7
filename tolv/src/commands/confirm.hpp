#pragma once
// The y/N question before a command destroys something.
#include <string_view>

#include "commands/context.hpp"

namespace tolv::commands {

// Prints `question` (which ends with " [y/N] ") on standard output without a line break, also
// in quiet mode, and reads one line from standard input. True only for "y" or "yes" (blanks
// around it and letter case do not matter); any other answer, end of input included, is no.
// A failed read is an error under "read confirmation from stdin". Callers skip it for --yes
// and never ask it in dry-run mode.
bool confirm_destructive(Context& ctx, std::string_view question);

}  // namespace tolv::commands
