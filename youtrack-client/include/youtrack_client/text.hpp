#pragma once
// Small text helpers shared by the client library and the commands.
#include <string>
#include <string_view>

namespace youtrack_client {

// ASCII lower-casing; other bytes are left alone.
std::string ascii_lower(std::string_view text);

// The bytes as UTF-8, every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Percent-encodes every byte but ASCII letters, digits and "-", ".", "_", "~"
// ("%" and two upper-case hex digits), for values placed in a path segment or a query value.
std::string percent_encode(std::string_view value);

}  // namespace youtrack_client
