#pragma once
// What a command reads and writes: injected so that tests run commands in-process.
#include <cstddef>
#include <iosfwd>
#include <functional>
#include <optional>
#include <string>

namespace tolv::commands {

struct Io {
    std::ostream& out;
    std::ostream& err;
    std::istream& in;
    // Set when standard output is a terminal: tables fit themselves to it.
    std::optional<std::size_t> terminal_width;
    // Shows the prompt and reads one secret line (echo off on a terminal).
    std::function<std::string(const std::string& prompt)> read_secret;

    // The process's standard streams.
    static Io standard();
};

}  // namespace tolv::commands
