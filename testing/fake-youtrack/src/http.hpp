#pragma once
// Small HTTP helpers of the fake server (private to the library).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fake_youtrack::detail {

// Percent-decodes; "+" becomes a blank only when `plus_is_space` (query strings).
// Malformed escapes are kept as written.
std::string percent_decode(std::string_view text, bool plus_is_space);

// "/a/b%2Fc" -> {"a", "b/c"}.
std::vector<std::string> split_path(std::string_view raw_path);

// "a=1&b=x%20y" -> {{"a","1"},{"b","x y"}}.
std::vector<std::pair<std::string, std::string>> parse_query_string(std::string_view raw_query);

}  // namespace fake_youtrack::detail
