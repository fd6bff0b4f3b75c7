#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tolv::presentation {

// One line of at most `max` bytes: words joined by single spaces, cut at a whole character and
// ended with "..." when too long (no marker for budgets of 3 or less).
std::string compact_text(std::string_view text, std::size_t max);

// Text from the service or from files, made safe to print for people: C0 controls other than
// tab and newline, and DEL, in caret form ("^[" for ESC, "^M" for CR, "^?" for DEL); C1
// controls U+0080 to U+009F as "^[" and their 7-bit form (U+009B gives "^[["); the invisible
// characters that reorder or break text (the bidirectional controls U+202A to U+202E and U+2066
// to U+2069, the marks U+200E, U+200F and U+061C, the separators U+2028 and U+2029) by their
// code point ("<U+202E>"). A terminal then shows what the text holds instead of obeying it.
// JSON output and written files keep the text.
std::string visible(std::string_view text);
// The same, in place; allocates only when something changes.
void make_visible(std::string& text);
// Whether `visible` would change the text.
bool needs_visible_form(std::string_view text);

// Display width of UTF-8 text in terminal columns (wide East Asian characters count 2).
std::size_t display_width(std::string_view text);

}  // namespace tolv::presentation
