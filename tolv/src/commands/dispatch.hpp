#pragma once
#include "cli/cli.hpp"
#include "commands/context.hpp"

namespace tolv::commands {

// Runs the chosen top-level command. Prints nothing of its own; the runner's error passes
// through, with one context added when the last change the command sent was answered with 2xx
// (its answer could not be read, or a later step failed) and the error does not already say
// what became of a change: "the server answered {method} {url} with {status}, and then the
// command failed; the change may not have been made: look before trying again".
void dispatch(Context& ctx, const cli::Commands& commands);

}  // namespace tolv::commands
