// Wrapping text to terminal columns, shared by the help screens and the table renderer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presentation/wrap.hpp"

namespace {

using tolv::presentation::kNoBreakSpace;
using tolv::presentation::wrap_cut;
using tolv::presentation::wrap_words;

// Three UTF-8 bytes that make one character drawn two columns wide, so these cases check that
// widths count columns, not bytes or characters.
const std::string nichi = "\xE6\x97\xA5";  // one character, two columns

// One row of either table: the lines expected from wrapping text at width, with name printed on a
// mismatch.
struct WrapCase {
    const char* name;
    std::string text;
    std::size_t width;
    std::vector<std::string> lines;
};

TEST(WrapWords, Cases) {
    // The no-break space as a one-byte string, so it can be joined into the texts below.
    const std::string nb(1, kNoBreakSpace);
    // For example, "aa  bb   cc dd" does not fit in 5 columns, so its spacing collapses to single
    // spaces and it gives "aa bb" and "cc dd".
    const WrapCase cases[] = {
        {"a paragraph that fits keeps its spacing", "a  b   c", 8, {"a  b   c"}},
        {"one that does not is refilled", "aa  bb   cc dd", 5, {"aa bb", "cc dd"}},
        {"a word longer than a line stays whole", "a abcdefgh b", 4, {"a", "abcdefgh", "b"}},
        {"paragraphs wrap on their own", "aa bb\n\ncc", 2, {"aa", "bb", "", "cc"}},
        {"wide characters count two columns", nichi + nichi + " " + nichi + " x", 6, {nichi + nichi, nichi + " x"}},
        {"wide characters that fit by count but not by columns", nichi + nichi + nichi + " x", 5,
         {nichi + nichi + nichi, "x"}},
        {"a no-break space joins words and counts a column", "a b" + nb + "c" + nb + "d", 5, {"a", "b c d"}},
        {"a no-break space in a fitting paragraph", "a" + nb + "b", 3, {"a b"}},
        {"a paragraph of only spaces leaves no line", "      ", 3, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(wrap_words(c.text, c.width), c.lines) << c.name;
}

TEST(WrapCut, Cases) {
    // Unlike wrap_words, cuts inside a word when no space fits: "abcdefg" at width 3 gives "abc",
    // "def", "g".
    const WrapCase cases[] = {
        {"fits", "ab cd", 5, {"ab cd"}},
        {"breaks at the last space that fits", "ab cd ef", 5, {"ab cd", "ef"}},
        {"a word with no space is cut", "abcdefg", 3, {"abc", "def", "g"}},
        {"runs of spaces are kept but the one at the break", "ab  cd", 3, {"ab ", "cd"}},
        {"wide characters are never split", nichi + nichi + nichi, 3, {nichi, nichi, nichi}},
        {"a character wider than the line still gets through", nichi + "a", 1, {nichi, "a"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string_view> pieces;
        // Pieces come back as views and are copied into strings to compare with the expected
        // lines.
        wrap_cut(c.text, c.width, pieces);
        EXPECT_EQ(std::vector<std::string>(pieces.begin(), pieces.end()), c.lines) << c.name;
    }
}

}  // namespace
