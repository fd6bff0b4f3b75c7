#include "commands/completions.hpp"

#include <ostream>

#include "cli/cli.hpp"
#include "completions/completions.hpp"

namespace tolv::commands::completions {

void run(Context& ctx, const cli::CompletionsArgs& args) {
    // The tree the parser uses; built without the environment, so that no value of this
    // session's variables ends up in a script meant to be kept.
    const auto tree = cli::Cli::command([](std::string_view) { return std::nullopt; });
    ctx.out() << tolv::completions::generate(tree, args.shell, "tolv");
}

}  // namespace tolv::commands::completions
