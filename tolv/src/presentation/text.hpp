#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tolv::presentation {

// One line of at most `max` bytes: words joined by single spaces, cut at a whole character and
// ended with "..." when too long (no marker for budgets of 3 or less).
std::string compact_text(std::string_view text, std::size_t max);

// Display width of UTF-8 text in terminal columns (wide East Asian characters count 2).
std::size_t display_width(std::string_view text);

}  // namespace tolv::presentation
