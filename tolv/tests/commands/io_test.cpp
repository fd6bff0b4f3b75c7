// What commands read: standard input within a bound, and text without a byte-order mark.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "commands/io.hpp"

namespace {

using tolv::commands::read_at_most;
using tolv::commands::without_byte_order_mark;

// The bound holds whatever the pieces the stream hands out: more than it is refused, having
// read no more than one byte past it.
TEST(ReadAtMost, AcceptsUpToTheBoundAndRefusesMore) {
    struct Case {
        std::size_t size;
        std::size_t max;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {0, 0, true},           {1, 0, false},          {3, 3, true},          {4, 3, false},
        {200'000, 200'000, true}, {200'001, 200'000, false}, {65'536, 65'537, true}, {65'537, 65'536, false},
    };
    for (const auto& c : cases) {
        std::string text(c.size, 'x');
        for (std::size_t i = 0; i < text.size(); i += 997) text[i] = static_cast<char>('a' + i % 26);
        std::istringstream in(text);
        const std::optional<std::string> read = read_at_most(in, c.max);
        EXPECT_FALSE(in.bad());
        if (c.accepted) {
            EXPECT_TRUE(read == text) << c.size << " of at most " << c.max;
        } else {
            EXPECT_FALSE(read) << c.size << " of at most " << c.max;
            EXPECT_EQ(in.rdbuf()->in_avail(), static_cast<std::streamsize>(c.size - c.max - 1));
        }
    }
}

TEST(WithoutByteOrderMark, DropsOneLeadingMarkOnly) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {bom + "# Title\r\n", "# Title\r\n"},
        {bom, ""},
        {bom + bom + "x", bom + "x"},
        {"x" + bom, "x" + bom},
        {"\xEF\xBB", "\xEF\xBB"},
        {" " + bom, " " + bom},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(without_byte_order_mark(text), expected) << text;
}

}  // namespace
