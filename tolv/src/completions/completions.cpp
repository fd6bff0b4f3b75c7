/*
 * Flattens the command tree once into nodes and hands them, with the program name, to the
 * generator of the chosen shell.
 */
#include "completions/completions.hpp"

#include "completions/generators.hpp"

namespace tolv::completions {

std::string generate(const cli::Command& root, cli::Shell shell, std::string_view bin) {
    const auto nodes = detail::flatten(root, bin);
    switch (shell) {
        case cli::Shell::Bash: return detail::generate_bash(nodes, bin);
        case cli::Shell::Elvish: return detail::generate_elvish(nodes, bin);
        case cli::Shell::Fish: return detail::generate_fish(nodes, bin);
        case cli::Shell::PowerShell: return detail::generate_powershell(nodes, bin);
        case cli::Shell::Zsh: return detail::generate_zsh(nodes, bin);
    }
    // Reached only for a value outside the listed shells, and yields an empty script.
    return {};
}

}  // namespace tolv::completions
