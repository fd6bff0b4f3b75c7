#include "presentation/text.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "youtrack_client/text.hpp"

namespace tolv::presentation {
namespace {

// Decodes one character at s[i] and advances i; a byte that starts no valid UTF-8 sequence
// counts as one character of its own.
std::uint32_t next_code_point(std::string_view s, std::size_t& i) {
    if (auto cp = youtrack_client::decode_utf8(s.substr(i))) {
        i += cp->length;
        return cp->value;
    }
    return static_cast<unsigned char>(s[i++]);
}

bool is_wide(std::uint32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) || (cp >= 0x1F900 && cp <= 0x1F9FF) ||
           (cp >= 0x20000 && cp <= 0x3FFFD);
}

// The length of the control sequence at s[i] that must be shown visibly, or 0.
std::size_t control_length(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) return 1;
    if (c == 0xC2 && i + 1 < s.size()) {
        const auto next = static_cast<unsigned char>(s[i + 1]);
        if (next >= 0x80 && next <= 0x9F) return 2;
    }
    if (c == 0xE2 && i + 2 < s.size()) {
        // The bidirectional embeddings, overrides and isolates (U+202A..U+202E, E2 80 AA..AE;
        // U+2066..U+2069, E2 81 A6..A9) reorder what follows them, so that a name could show
        // an extension it does not have.
        const auto second = static_cast<unsigned char>(s[i + 1]);
        const auto third = static_cast<unsigned char>(s[i + 2]);
        if ((second == 0x80 && third >= 0xAA && third <= 0xAE) || (second == 0x81 && third >= 0xA6 && third <= 0xA9))
            return 3;
    }
    return 0;
}

}  // namespace

void make_visible(std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && control_length(text, i) == 0) ++i;
    if (i == text.size()) return;
    text = visible(text);
}

std::string visible(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = control_length(text, i);
        if (n == 0) {
            out.push_back(text[i++]);
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (n == 3) {
            // Shown by its code point: "<U+202E>".
            const unsigned cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                                (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            static constexpr char hex[] = "0123456789ABCDEF";
            out += "<U+";
            for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(cp >> shift) & 0xFu]);
            out += '>';
        } else if (n == 2) {
            // U+0080..U+009F: ESC followed by the 7-bit form, shown as "^[" and that character.
            out += "^[";
            out.push_back(static_cast<char>(static_cast<unsigned char>(text[i + 1]) - 0x40));
        } else {
            out.push_back('^');
            out.push_back(c == 0x7F ? '?' : static_cast<char>(c + 0x40));
        }
        i += n;
    }
    return out;
}

std::string compact_text(std::string_view text, std::size_t max) {
    std::string joined;
    joined.reserve(text.size());
    std::size_t i = 0;
    bool pending_space = false;
    while (i < text.size()) {
        const std::size_t start = i;
        const std::uint32_t cp = next_code_point(text, i);
        if (youtrack_client::is_unicode_whitespace(cp)) {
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
    // Most cells are printable ASCII: one column a byte.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) return text.size();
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
