#pragma once
// UTF-8 helpers of the configuration store.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace youtrack_config::text {

// One decoded code point and the number of bytes it took.
struct CodePoint {
    char32_t value;
    std::size_t length;
};

// Decodes the code point at the start of `text` (which must not be empty); nothing when the
// bytes there are not well-formed UTF-8.
std::optional<CodePoint> decode_utf8(std::string_view text);

bool is_valid_utf8(std::string_view text);

// The Unicode White_Space property.
bool is_unicode_whitespace(char32_t c);

// `text` without leading and trailing Unicode white space.
std::string_view trim_unicode(std::string_view text);

// The first character of `text` as its own text (a whole code point, or the single byte
// when the bytes there are not UTF-8).
std::string first_char(std::string_view text);

}  // namespace youtrack_config::text
