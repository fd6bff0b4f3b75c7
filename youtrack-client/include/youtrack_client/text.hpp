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

// Whether the two are the same once their ASCII letters are lower-cased.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// The bytes as UTF-8, every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// How much of a body is looked at to tell a web page: the start of a page says what it is.
inline constexpr std::size_t HTML_SNIFF_BYTES = 64;

// Whether a body begins as an HTML page does ("<!doctype html" or "<html", after white space,
// in any case), judged from its first HTML_SNIFF_BYTES bytes only.
bool starts_like_html(std::string_view body);

// Percent-encodes every byte but ASCII letters, digits and "-", ".", "_", "~"
// ("%" and two upper-case hex digits), for values placed in a path segment or a query value.
std::string percent_encode(std::string_view value);

}  // namespace youtrack_client
