#pragma once
// What a command reads and writes: injected so that tests run commands in-process.
#include <cstddef>
#include <iosfwd>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "youtrack_config/store_lock.hpp"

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

// `in` read to its end, when it holds at most `max_bytes`; nothing when it holds more, in
// which case no more than the bound (and one byte) has been read. A stream that fails to read
// is left `bad()` for the caller to report.
std::optional<std::string> read_at_most(std::istream& in, std::size_t max_bytes);

// Text as written without the one UTF-8 byte-order mark (EF BB BF) that Windows editors and
// shells put at the start of a file; nothing else about the text changes.
std::string_view without_byte_order_mark(std::string_view text);

// For a store lock: says on `err` that this run waits for another tolv to finish changing the
// configuration, naming the lock file that the other holds.
youtrack_config::LockWaitNotice lock_wait_notice(std::ostream& err);

}  // namespace tolv::commands
