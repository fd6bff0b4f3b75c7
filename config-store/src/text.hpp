#pragma once
// UTF-8 helpers of the configuration store (the shared ones live in the client library).
#include <string>
#include <string_view>

#include "youtrack_client/text.hpp"

namespace youtrack_config::text {

using youtrack_client::CodePoint;
using youtrack_client::decode_utf8;
using youtrack_client::is_unicode_whitespace;
using youtrack_client::is_valid_utf8;
using youtrack_client::trim_unicode;

// The first character of `text` as its own text (a whole code point, or the single byte
// when the bytes there are not UTF-8).
std::string first_char(std::string_view text);

}  // namespace youtrack_config::text
