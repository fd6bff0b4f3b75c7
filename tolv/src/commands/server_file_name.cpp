#include "commands/server_file_name.hpp"

#include <algorithm>
#include <string>

#include "presentation/text.hpp"
#include "youtrack_client/text.hpp"

namespace tolv::commands {
namespace {

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0..COM9 and LPT0..LPT9 (also with the superscript
// digits 1 to 3), in any case, with or without an extension and spaces before it.
bool is_windows_device_name(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    const std::string lower = youtrack_client::ascii_lower(stem);
    for (const std::string_view device : {"con", "prn", "aux", "nul", "conin$", "conout$"})
        if (lower == device) return true;
    const std::string_view port = std::string_view(lower).substr(0, 3);
    if (port != "com" && port != "lpt") return false;
    const std::string_view number = std::string_view(lower).substr(3);
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xc2\xb9" ||
           number == "\xc2\xb2" || number == "\xc2\xb3";
}

bool is_ascii_letter_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether `name` has the shape of the short 8.3 alias that Windows gives a long name
// ("IMPORT~1.TXT", or "IMPO~ZG0.TXT" under Wine), which opens the long file in any case: at
// most one dot, before it 1 to 8 characters with a "~" followed by a letter or digit, after it
// at most 3, each one that an alias may hold.
bool has_short_name_shape(std::string_view name) {
    const auto alias_char = [](char c) {
        return is_ascii_letter_or_digit(c) || std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
    };
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
    if (!std::ranges::all_of(base, alias_char) || !std::ranges::all_of(extension, alias_char)) return false;
    for (std::size_t i = 0; i + 1 < base.size(); ++i)
        if (base[i] == '~' && is_ascii_letter_or_digit(base[i + 1])) return true;
    return false;
}

bool usable_on_windows(std::string_view name) {
    if (name.find_first_of(":<>\"|?*") != std::string_view::npos) return false;
    if (name.back() == '.' || name.back() == ' ') return false;
    // The file the alias stands for may be there already, and would be replaced.
    return !is_windows_device_name(name) && !has_short_name_shape(name);
}

}  // namespace

bool usable_server_file_name(std::string_view name, platform::FileNameRules rules) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    }
    if (presentation::needs_visible_form(name)) return false;
    return rules != platform::FileNameRules::windows || usable_on_windows(name);
}

bool usable_server_file_name(std::string_view name) {
    return usable_server_file_name(name, platform::native_file_name_rules());
}

}  // namespace tolv::commands
