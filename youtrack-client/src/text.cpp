/*
 * UTF-8 decoding, plus the trimming, lossy repair, percent-encoding and ASCII case helpers built
 * on it. decode_utf8 is the one strict decoder: it rejects overlong forms, surrogates and values
 * past U+10FFFF. is_valid_utf8, trim_unicode and utf8_lossy all step through text with it, one
 * code point at a time.
 */
#include "youtrack_client/text.hpp"


namespace youtrack_client {

std::optional<CodePoint> decode_utf8(std::string_view text) {
    // Empty input gives nullopt, the same as invalid input.
    if (text.empty()) return std::nullopt;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b0 = byte(0);
    if (b0 < 0x80) return CodePoint{b0, 1};
    std::size_t length;
    char32_t value;
    char32_t minimum;
    if ((b0 & 0xE0) == 0xC0) {
        // A lead byte of the form 110xxxxx starts two bytes carrying five bits; a minimum of 0x80
        // makes shorter forms count as overlong.
        length = 2, value = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, value = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, value = b0 & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte or a byte of 0xF8 or above cannot start a sequence.
        return std::nullopt;
    }
    // A sequence cut off at the end of the text is invalid.
    if (text.size() < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    // C0 80 decodes to 0, which is below 0x80, so it is rejected as overlong; ED A0 80 decodes to
    // 0xD800, a surrogate; F4 90 80 80 decodes to 0x110000, which is too large.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return CodePoint{value, length};
}

// An empty string counts as valid.
bool is_valid_utf8(std::string_view text) {
    while (!text.empty()) {
        auto cp = decode_utf8(text);
        if (!cp) return false;
        text.remove_prefix(cp->length);
    }
    return true;
}

// The value is encoded by range alone and not checked, so the caller must pass a scalar value;
// U+00E9 becomes C3 A9.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool is_unicode_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim_unicode(std::string_view text) {
    while (!text.empty()) {
        auto cp = decode_utf8(text);
        // Trimming stops at the first non-whitespace code point or invalid byte, and such bytes
        // are kept.
        if (!cp || !is_unicode_whitespace(cp->value)) break;
        text.remove_prefix(cp->length);
    }
    while (!text.empty()) {
        // Step back to the start of the last code point (at most four bytes).
        std::size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        auto cp = decode_utf8(text.substr(start));
        // The length check makes sure the decoded sequence ends exactly at the end of the text; a
        // broken tail stops the trimming.
        if (!cp || cp->length != text.size() - start || !is_unicode_whitespace(cp->value)) break;
        text.remove_suffix(cp->length);
    }
    // The result is a view into the input, so the input's buffer must outlive it.
    return text;
}


// Bytes of 0x80 and above are left as they are, so UTF-8 stays intact.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Valid sequences are copied byte for byte; each invalid run becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        if (auto cp = decode_utf8(bytes)) {
            out.append(bytes.substr(0, cp->length));
            bytes.remove_prefix(cp->length);
            continue;
        }
        // One replacement for the longest prefix of a valid sequence (or one stray byte).
        std::size_t n = 1;
        // A run grows over continuation bytes only while they could still complete a valid
        // sequence from bytes[0]. For E2 82 'x', n reaches 2 and the 'x' is kept. For E0 80, E0
        // needs a second byte of at least A0, so n stays 1 and the stray 80 gets a replacement of
        // its own.
        while (n < bytes.size() && n < 4 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80 &&
               static_cast<unsigned char>(bytes[0]) >= 0xC2 && static_cast<unsigned char>(bytes[0]) <= 0xF4 &&
               !(n == 1 && ((bytes[0] == '\xE0' && static_cast<unsigned char>(bytes[1]) < 0xA0) ||
                            (bytes[0] == '\xED' && static_cast<unsigned char>(bytes[1]) > 0x9F) ||
                            (bytes[0] == '\xF0' && static_cast<unsigned char>(bytes[1]) < 0x90) ||
                            (bytes[0] == '\xF4' && static_cast<unsigned char>(bytes[1]) > 0x8F))))
            ++n;
        out.append("\xEF\xBF\xBD");
        bytes.remove_prefix(n);
    }
    return out;
}

std::string percent_encode(std::string_view value) {
    // Only the unreserved characters pass through; '/' and space are encoded too, with uppercase
    // hex, so "a b/é" becomes "a%20b%2F%C3%A9".
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

// Case is folded for ASCII letters only; other bytes must match exactly.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool starts_like_html(std::string_view body) {
    // Only the first HTML_SNIFF_BYTES bytes are read. The lossy step keeps a sequence cut at that
    // boundary from failing, so "  <!DOCTYPE HTML>" still matches.
    const std::string head = ascii_lower(trim_unicode(utf8_lossy(body.substr(0, HTML_SNIFF_BYTES))));
    return head.starts_with("<!doctype html") || head.starts_with("<html");
}

}  // namespace youtrack_client
