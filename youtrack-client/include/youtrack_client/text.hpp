#pragma once
// Small text helpers shared by the client library and the commands.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace youtrack_client {

// One decoded code point and the number of bytes it took.
struct CodePoint {
    char32_t value;
    std::size_t length;
};

// Decodes the code point at the start of `text`; nothing when `text` is empty or the bytes
// there are not well-formed UTF-8.
std::optional<CodePoint> decode_utf8(std::string_view text);

bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 encoding of `cp` (a Unicode scalar value).
void append_utf8(std::string& out, char32_t cp);

// The Unicode White_Space property.
bool is_unicode_whitespace(char32_t c);

// `text` without leading and trailing Unicode white space.
std::string_view trim_unicode(std::string_view text);

// ASCII lower-casing; other bytes are left alone.
std::string ascii_lower(std::string_view text);

// The bytes as UTF-8, every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Percent-encodes every byte but ASCII letters, digits and "-", ".", "_", "~"
// ("%" and two upper-case hex digits), for values placed in a path segment or a query value.
std::string percent_encode(std::string_view value);

}  // namespace youtrack_client
