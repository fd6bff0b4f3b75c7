/*
 * Returns the first UTF-8 character of text, or its first byte when undecodable.
 */
#include "text.hpp"

namespace youtrack_config::text {

std::string first_char(std::string_view text) {
    if (text.empty()) return {};
    auto cp = decode_utf8(text);
    return std::string(text.substr(0, cp ? cp->length : 1));
}

}  // namespace youtrack_config::text
