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

// The invisible characters that reorder or break the text around them: the Arabic letter mark
// (U+061C), the left-to-right and right-to-left marks (U+200E, U+200F), the line and paragraph
// separators (U+2028, U+2029), the bidirectional embeddings and overrides (U+202A..U+202E) and
// isolates (U+2066..U+2069). Any of them could make a name show an extension it does not have,
// or a line end where it does not.
bool is_format_control(char32_t cp) {
    return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x2028 && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

// The length of the character at s[i] when it must be shown visibly, or 0.
std::size_t control_length(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) return 1;
    // Only these lead bytes start a character shown visibly: C2 (the C1 controls), D8 (U+061C)
    // and E2 (U+2000..U+2FFF); every other byte is passed on without decoding.
    if (c != 0xC2 && c != 0xD8 && c != 0xE2) return 0;
    const auto cp = youtrack_client::decode_utf8(s.substr(i, 3));
    if (!cp) return 0;
    return (cp->value >= 0x80 && cp->value <= 0x9F) || is_format_control(cp->value) ? cp->length : 0;
}

std::size_t first_control(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && control_length(text, i) == 0) ++i;
    return i;
}

}  // namespace

bool needs_visible_form(std::string_view text) { return first_control(text) < text.size(); }

void make_visible(std::string& text) {
    if (needs_visible_form(text)) text = visible(text);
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
        if (n == 1) {
            out.push_back('^');
            out.push_back(c == 0x7F ? '?' : static_cast<char>(c + 0x40));
        } else if (c == 0xC2) {
            // U+0080..U+009F: ESC followed by the 7-bit form, shown as "^[" and that character.
            out += "^[";
            out.push_back(static_cast<char>(static_cast<unsigned char>(text[i + 1]) - 0x40));
        } else {
            // Shown by its code point: "<U+202E>".
            const auto cp = static_cast<unsigned>(youtrack_client::decode_utf8(text.substr(i, n))->value);
            static constexpr char hex[] = "0123456789ABCDEF";
            out += "<U+";
            for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(cp >> shift) & 0xFu]);
            out += '>';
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
