#include "presentation/text.hpp"

#include <cstdint>
#include <vector>

namespace tolv::presentation {
namespace {

// Decodes one UTF-8 character at s[i]; returns its code point and advances i. Invalid bytes
// count as one character each.
std::uint32_t next_code_point(std::string_view s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (i + len > s.size()) len = 1;
    std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            len = 1;
            cp = c;
            break;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += len;
    return cp;
}

bool is_unicode_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

bool is_wide(std::uint32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) || (cp >= 0x1F900 && cp <= 0x1F9FF) ||
           (cp >= 0x20000 && cp <= 0x3FFFD);
}

}  // namespace

std::string compact_text(std::string_view text, std::size_t max) {
    std::string joined;
    joined.reserve(text.size());
    std::size_t i = 0;
    bool pending_space = false;
    while (i < text.size()) {
        const std::size_t start = i;
        const std::uint32_t cp = next_code_point(text, i);
        if (is_unicode_space(cp)) {
            pending_space = !joined.empty();
            continue;
        }
        if (pending_space) joined.push_back(' ');
        pending_space = false;
        joined.append(text.substr(start, i - start));
    }
    if (joined.size() <= max) return joined;

    std::string out;
    out.reserve(max);
    i = 0;
    if (max >= 4) {
        const std::size_t budget = max - 3;
        while (i < joined.size()) {
            std::size_t next = i;
            next_code_point(joined, next);
            if (next > budget) break;
            i = next;
        }
        out.append(joined.substr(0, i));
        out.append("...");
    } else {
        for (std::size_t n = 0; n < max && i < joined.size(); ++n) next_code_point(joined, i);
        out.append(joined.substr(0, i));
    }
    return out;
}

std::size_t display_width(std::string_view text) {
    std::size_t width = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::uint32_t cp = next_code_point(text, i);
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || (cp >= 0x300 && cp <= 0x36F) || cp == 0x200B || cp == 0xFE0F)
            continue;
        width += is_wide(cp) ? 2 : 1;
    }
    return width;
}

}  // namespace tolv::presentation
