// The console's writer: UTF-8 that reaches it in pieces cut anywhere comes out as whole UTF-16
// text, and it hands on whole lines, at a flush and when the output ends.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/console_stream.hpp"

namespace {

using tolv::platform::ConsoleStreamBuf;
using tolv::platform::Utf8StreamDecoder;

struct Case {
    std::string bytes;
    std::u16string text;
};

// Well-formed text of every length of character, and each kind of ill-formed sequence, each
// of which stands for one U+FFFD per longest start that could have become a character.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"plain ASCII\n", u"plain ASCII\n"},
        {"Caf\xC3\xA9", u"Caf\u00E9"},
        {"\xE6\x9D\xB1\xE4\xBA\xAC", u"\u6771\u4EAC"},
        {"\xF0\x9F\x98\x80!", u"\U0001F600!"},
        {"\xEF\xBF\xBD\xF4\x8F\xBF\xBF", u"\uFFFD\U0010FFFF"},
        {"a\x80" "b", u"a\uFFFD" "b"},                 // a lone continuation byte
        {"\xC0\x80", u"\uFFFD\uFFFD"},                 // an overlong NUL: C0 never starts one
        {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},       // an overlong three-byte form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},       // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xF5x", u"\uFFFDx"},
        {"\xE6\x9D" "x\xC3", u"\uFFFDx\uFFFD"},        // broken off, and unfinished at the end
        {"\xF0\x9F\x98" "\xC3\xA9", u"\uFFFD\u00E9"},
    };
    return all;
}

std::u16string decode_in_pieces(const std::string& bytes, const std::vector<std::size_t>& cuts) {
    Utf8StreamDecoder decoder;
    std::u16string out;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        decoder.decode(std::string_view(bytes).substr(from, cut - from), out);
        from = cut;
    }
    decoder.decode(std::string_view(bytes).substr(from), out);
    decoder.finish(out);
    return out;
}

TEST(ConsoleText, Utf8CutAnywhereDecodesAsAWhole) {
    for (const auto& c : cases()) {
        EXPECT_EQ(decode_in_pieces(c.bytes, {}), c.text) << c.bytes;
        // Every single cut, every pair of cuts, and one byte at a time.
        for (std::size_t i = 0; i <= c.bytes.size(); ++i) {
            EXPECT_EQ(decode_in_pieces(c.bytes, {i}), c.text) << c.bytes << " cut at " << i;
            for (std::size_t j = i; j <= c.bytes.size(); ++j)
                EXPECT_EQ(decode_in_pieces(c.bytes, {i, j}), c.text) << c.bytes << " cut at " << i << ", " << j;
        }
        std::vector<std::size_t> every;
        for (std::size_t i = 1; i < c.bytes.size(); ++i) every.push_back(i);
        EXPECT_EQ(decode_in_pieces(c.bytes, every), c.text) << c.bytes << " byte by byte";
    }
}

// What the sink received, one write per element.
struct Console {
    std::vector<std::u16string> writes;
    ConsoleStreamBuf buffer{[this](std::u16string_view text) {
        writes.emplace_back(text);
        return true;
    }};
    std::ostream stream{&buffer};

    std::u16string all() const {
        std::u16string text;
        for (const auto& w : writes) text += w;
        return text;
    }
};

TEST(ConsoleText, WholeLinesReachTheConsole) {
    Console console;
    // A character split between two writes, and a line made of many small writes.
    console.stream << "Caf\xC3";
    console.stream << "\xA9 " << 42 << ' ';
    EXPECT_TRUE(console.writes.empty());
    console.stream << "\xE6\x9D\xB1\n";
    ASSERT_EQ(console.writes.size(), 1u);
    EXPECT_EQ(console.writes[0], u"Caf\u00E9 42 \u6771\n");
    // A line ended by a single character.
    console.stream << "| row |" << '\n';
    ASSERT_EQ(console.writes.size(), 2u);
    EXPECT_EQ(console.writes[1], u"| row |\n");
}

TEST(ConsoleText, AFlushHandsOnAnUnfinishedLineAndAnEndHandsOnTheRest) {
    Console console;
    // A question before the answer is read: the flush shows it, less the character whose
    // bytes have not all come.
    console.stream << "Delete it? \xF0\x9F" << std::flush;
    ASSERT_EQ(console.writes.size(), 1u);
    EXPECT_EQ(console.writes[0], u"Delete it? ");
    console.stream << "\x98\x80";
    console.stream.flush();
    EXPECT_EQ(console.all(), u"Delete it? \U0001F600");
    // At the end of the program the last, unfinished line goes out too.
    console.stream << "last words \xC3";
    console.buffer.finish();
    EXPECT_EQ(console.all(), u"Delete it? \U0001F600last words \uFFFD");
}

TEST(ConsoleText, LongOutputWithoutLineEndsGoesOutInLargePieces) {
    Console console;
    std::string big;
    for (int i = 0; i < 20000; ++i) big += "\xC3\xA9";
    std::u16string expected(20000, u'\u00E9');
    for (char c : big) console.stream.put(c);
    EXPECT_FALSE(console.writes.empty());
    EXPECT_LT(console.writes.size(), 10u);
    console.buffer.finish();
    EXPECT_EQ(console.all(), expected);
}

TEST(ConsoleText, AFailedWriteFailsTheStream) {
    ConsoleStreamBuf buffer([](std::u16string_view) { return false; });
    std::ostream stream(&buffer);
    stream << "lost\n";
    EXPECT_TRUE(stream.bad());
}

}  // namespace
