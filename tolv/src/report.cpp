#include "report.hpp"

#include <fmt/format.h>

#include "presentation/text.hpp"
#include "youtrack_client/error.hpp"

namespace tolv {
namespace {

// Continuation lines of a multi-line message line up with its first line.
std::string indent_continuations(const std::string& text, std::size_t indent) {
    std::string out;
    for (char c : text) {
        out.push_back(c);
        if (c == '\n') out.append(indent, ' ');
    }
    return out;
}

}  // namespace

std::string error_report(const std::exception_ptr& error) {
    auto chain = youtrack_client::error_chain(error);
    // Messages may quote what a server or a file said; the terminal must not act on it.
    for (auto& message : chain) presentation::make_visible(message);
    std::string out = "Error: " + (chain.empty() ? std::string("unknown error") : chain[0]) + "\n";
    if (chain.size() == 2) {
        out += "\nCaused by:\n    " + indent_continuations(chain[1], 4) + "\n";
    } else if (chain.size() > 2) {
        out += "\nCaused by:\n";
        for (std::size_t i = 1; i < chain.size(); ++i)
            out += fmt::format("{:>5}: {}\n", i - 1, indent_continuations(chain[i], 7));
    }
    return out;
}

}  // namespace tolv
