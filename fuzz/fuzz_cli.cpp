// Fuzzes the command-line parser: the input is split at NUL bytes into the words after the
// program name. Help, usage errors and successful parses must all come back as values.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> argv{"tolv"};
    std::string word;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            argv.push_back(word);
            word.clear();
        } else {
            word.push_back(static_cast<char>(data[i]));
        }
    }
    argv.push_back(word);
    const auto no_environment = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    (void)tolv::cli::parse_command_line(argv, no_environment);
    return 0;
}
