#include "commands/server_file_name.hpp"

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

bool usable_on_windows(std::string_view name) {
    if (name.find_first_of(":<>\"|?*") != std::string_view::npos) return false;
    if (name.back() == '.' || name.back() == ' ') return false;
    return !is_windows_device_name(name);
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
