/*
 * Supplies the commands' stream helpers. Io bundles the standard streams with the terminal width
 * and the secret reader, read_at_most bounds how much input is taken, and the lock notice reports
 * waits on the error stream.
 */
#include "commands/io.hpp"

#include <algorithm>
#include <iostream>

#include <fmt/format.h>

#include "platform/terminal.hpp"
#include "presentation/text.hpp"

namespace tolv::commands {

Io Io::standard() {
    return Io{std::cout, std::cerr, std::cin, platform::stdout_terminal_width(), platform::read_secret_line};
}

std::optional<std::string> read_at_most(std::istream& in, std::size_t max_bytes) {
    std::string text;
    char buffer[1 << 16];
    while (in) {
        // One byte past the bound tells a stream that holds more from one that ends there.
        const std::size_t room = max_bytes - text.size() + 1;
        // With max_bytes 10 and a stream of exactly 10 bytes, the read asks for 11, gets 10 and
        // reaches end of file, so the loop ends and the text is returned; an 11th byte would make
        // the size 11 and return nothing.
        in.read(buffer, static_cast<std::streamsize>(std::min(room, sizeof buffer)));
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > max_bytes) return std::nullopt;
    }
    return text;
}

std::string_view without_byte_order_mark(std::string_view text) {
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    if (text.starts_with(mark)) text.remove_prefix(mark.size());
    return text;
}

youtrack_config::LockWaitNotice lock_wait_notice(std::ostream& err) {
    // The lambda holds err by reference, so that stream must outlive the notice.
    return [&err](const std::filesystem::path& lock_file) {
        err << presentation::visible(fmt::format(
                   "Waiting for another tolv to finish changing the configuration (lock file {})", lock_file.string()))
            << '\n'
            << std::flush;
    };
}

}  // namespace tolv::commands
