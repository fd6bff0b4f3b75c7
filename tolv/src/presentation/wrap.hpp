#pragma once
// Wrapping text to a number of terminal columns, measured by display width (wide East Asian
// characters take two columns): the table renderer cuts its cells with `wrap_cut`, the help
// screens fill their paragraphs with `wrap_words`.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolv::presentation {

// A space at which `wrap_words` never breaks a line: it measures one column and is written out
// as a plain space.
inline constexpr char kNoBreakSpace = '\x01';

// Calls `each(line)` for every line of `text` (a "\r" before the "\n" is not part of a line).
template <class Each>
void for_each_line(std::string_view text, Each&& each) {
    for (;;) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        each(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
}

// Cuts one line into pieces of at most `width` columns and appends them to `out` as views of
// `line`. A piece ends at the last space that fits (the space itself is dropped); a word with
// no such space is cut between two characters. Every piece holds at least one character, so a
// character wider than `width` still gets through.
void wrap_cut(std::string_view line, std::size_t width, std::vector<std::string_view>& out);

// Fills `text` paragraph by paragraph (paragraphs end at "\n") into lines of at most `width`
// columns, breaking only between words. A paragraph that fits stays as written, inner spacing
// included; one that does not is refilled with single spaces, and a word longer than a line
// stays whole on a line of its own. `kNoBreakSpace` comes out as a space.
std::vector<std::string> wrap_words(std::string_view text, std::size_t width);

// The columns that `wrap_words` counts for `text`: its display width, each `kNoBreakSpace` one.
std::size_t words_width(std::string_view text);

// Appends `text` and the spaces that make it `width` columns wide.
void append_padded(std::string& line, std::string_view text, std::size_t width);

// `text` as a column shows it (`make_column_text`, and a line break as a space: the width is
// measured on what is printed), followed by the spaces that make it `width` columns wide.
std::string padded_column(std::string_view text, std::size_t width);

}  // namespace tolv::presentation
