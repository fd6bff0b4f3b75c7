#pragma once
// The columns a terminal draws for a line of output, counted apart from tolv's own width code:
// one for each ASCII character but the tab, which moves to the next multiple of 8, and for the
// other characters what the table below says. A character it does not know fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <utility>

namespace tolv::testing {

inline std::size_t drawn_columns(std::string_view line) {
    static const std::pair<std::string_view, std::size_t> kWidths[] = {
        {"\xE2\x9C\x85", 2},      // U+2705 check mark button
        {"\xF0\x9F\x9A\x80", 2},  // U+1F680 rocket
        {"\xE2\x9D\x8C", 2},      // U+274C cross mark
        {"\xE2\xAD\x90", 2},      // U+2B50 star
        {"\xE2\x98\x95", 2},      // U+2615 hot beverage
        {"\xF0\x9F\xAA\xB2", 2},  // U+1FAB2 beetle
        {"\xE6\x97\xA5", 2},      // U+65E5, CJK
        {"\xE6\x9C\xAC", 2},      // U+672C, CJK
        {"\xC3\xA9", 1},          // U+00E9 e acute
        {"\xCC\x81", 0},          // U+0301 combining acute accent
        {"\xE2\x80\x8B", 0},      // U+200B zero width space
    };
    std::size_t columns = 0;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == '\t') {
            columns = (columns / 8 + 1) * 8, ++i;
            continue;
        }
        if (static_cast<unsigned char>(line[i]) < 0x80) {
            ++columns, ++i;
            continue;
        }
        const auto known = std::find_if(std::begin(kWidths), std::end(kWidths),
                                        [&](const auto& w) { return line.substr(i).starts_with(w.first); });
        if (known == std::end(kWidths)) {
            ADD_FAILURE() << "no width for the character at byte " << i << " of " << line;
            return columns;
        }
        columns += known->second;
        i += known->first.size();
    }
    return columns;
}

}  // namespace tolv::testing
