#pragma once
// The --start and --finish options of sprint create and update.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolv::commands::sprint {

// Midnight UTC of a "YYYY-MM-DD" option in milliseconds; a bad date fails under the option's
// name ("--start", "--finish").
std::optional<std::int64_t> parse_date_option(std::string_view option, const std::optional<std::string>& text);

}  // namespace tolv::commands::sprint
