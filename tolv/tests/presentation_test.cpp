// Text compaction and the table renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "presentation/table.hpp"
#include "presentation/text.hpp"

namespace {

using tolv::presentation::compact_text;
using tolv::presentation::Table;

// One compact_text expectation: the input text, the byte budget max and the exact result, with
// name labelling a failure.
struct CompactCase {
    const char* name;
    std::string text;
    std::size_t max;
    std::string expected;
};

TEST(CompactText, Cases) {
    const std::string euro = "\xE2\x82\xAC";  // 3 bytes
    const std::string e_acute = "\xC3\xA9";   // 2 bytes
    // Worked cuts: "abcdefghijk" is 11 bytes against 10, so 7 bytes of text plus the 3-byte "..."
    // fill it exactly. Four euros are 12 bytes; the 7 bytes before the marker hold only two whole
    // euros, giving 9. At max 3 and below no marker fits, and the e-acute case shows that max then
    // counts characters, since two of them are 4 bytes.
    const std::vector<CompactCase> cases = {
        {"empty", "", 10, ""},
        {"only white space", " \t\r\n  \n", 10, ""},
        {"runs of white space become one space", "  \tfirst  \nsecond\n", 40, "first second"},
        {"Unicode spaces split words", "a\xC2\xA0\xC2\xA0" "b\xE3\x80\x80" "c\xE2\x80\xA8" "d", 40, "a b c d"},
        {"exactly max bytes stays whole", "abcdefghij", 10, "abcdefghij"},
        {"one byte too long", "abcdefghijk", 10, "abcdefg..."},
        {"joined text measured after joining", "abc   def\n\n\nghij", 12, "abc def ghij"},
        {"three-byte characters are never cut", euro + euro + euro + euro, 10, euro + euro + "..."},
        {"the marker fits exactly with max 4", "abcdef", 4, "a..."},
        {"max 3 keeps characters without marker", "abcdef", 3, "abc"},
        {"max 2 counts characters, not bytes", e_acute + e_acute + e_acute, 2, e_acute + e_acute},
        {"max 0 gives nothing", "abc", 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compact_text(c.text, c.max), c.expected) << c.name;
        // A compacted text is already compact: compacting it again changes nothing.
        EXPECT_EQ(compact_text(c.expected, c.max), c.expected) << c.name;
    }
}

TEST(CompactText, LongCommentFitsTheHistoryBudget) {
    std::string comment;
    // Each word is "word", a 3-byte em dash and its number, followed by two spaces, a newline and
    // a tab: about 510 bytes in all, so both budgets force a cut.
    for (int i = 0; i < 40; ++i) comment += "word\xE2\x80\x94" + std::to_string(i) + "  \n\t";
    for (std::size_t max : {60u, 180u}) {
        const std::string out = compact_text(comment, max);
        EXPECT_LE(out.size(), max);
        // The result may fall short of max by at most 5 bytes, enough to drop a partly fitting
        // 3-byte dash before the marker.
        EXPECT_GE(out.size(), max - 5) << "cut far too early: " << out;
        ASSERT_GE(out.size(), 3u);
        EXPECT_EQ(out.substr(out.size() - 3), "...");
        // No newline and no double space may survive, because white space is joined before the
        // cut.
        EXPECT_EQ(out.find('\n'), std::string::npos);
        EXPECT_EQ(out.find("  "), std::string::npos);
        // The result is valid UTF-8: no lead byte without its continuation bytes before "...".
        const std::string body = out.substr(0, out.size() - 3);
        std::size_t i = 0;
        while (i < body.size()) {
            const auto c = static_cast<unsigned char>(body[i]);
            // The sequence length is read from the lead byte: below 0x80 one byte, below 0xE0 two,
            // below 0xF0 three, otherwise four; a sequence that runs past the end of body means a
            // character was split.
            const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            ASSERT_LE(i + len, body.size()) << "character cut at byte " << i;
            i += len;
        }
    }
}

// BOARD NAME is 10 columns, so its column has 12 dashes with one space of padding on each side;
// the ID column is 3 wide from "1-2", hence 5. The header rule is one run of '=' across all 18
// inner columns, and rows are parted by "|---+---|" lines.
TEST(TableRenderer, FullAsciiBordersWithNaturalWidths) {
    Table table({"BOARD NAME", "ID"});
    table.add_row({"Main", "1-2"});
    table.add_row({"Ops", "1-7"});
    EXPECT_EQ(table.render(),
              "+------------+-----+\n"
              "| BOARD NAME | ID  |\n"
              "+==================+\n"
              "| Main       | 1-2 |\n"
              "|------------+-----|\n"
              "| Ops        | 1-7 |\n"
              "+------------+-----+");
}

// With no rows, the '=' rule is followed directly by the bottom border.
TEST(TableRenderer, HeaderOnlyTable) {
    Table table({"#", "ID", "Title"});
    EXPECT_EQ(table.render(),
              "+---+----+-------+\n"
              "| # | ID | Title |\n"
              "+================+\n"
              "+---+----+-------+");
    // An 80-column terminal is wider than this 18-column table, so nothing changes.
    EXPECT_EQ(table.render(80), table.render());
}

TEST(TableRenderer, MultiLineAndWideCellsStayAligned) {
    Table table({"X", "Note"});
    // The six bytes of two CJK ideographs take 4 columns, so the X column is 4 wide and padded by
    // display width, not bytes; the two-line Note cell makes the row two lines, with the X cell
    // blank on the second.
    table.add_row({"\xE6\x97\xA5\xE6\x9C\xAC", "first\nsecond line"});  // two wide characters: 4 columns
    EXPECT_EQ(table.render(),
              "+------+-------------+\n"
              "| X    | Note        |\n"
              "+====================+\n"
              "| \xE6\x97\xA5\xE6\x9C\xAC | first       |\n"
              "|      | second line |\n"
              "+------+-------------+");
}

TEST(TableRenderer, WrapsTheWidestColumnToTheTerminalWidth) {
    Table table({"ID", "Title"});
    table.add_row({"A-1", "the quick brown fox jumps over the lazy dog"});
    table.add_row({"A-22", "short"});
    // At 30 columns only Title shrinks: the bars, the padding and the 4-wide ID column take 11,
    // leaving 19, exactly "the quick brown fox"; words wrap at spaces.
    EXPECT_EQ(table.render(30),
              "+------+---------------------+\n"
              "| ID   | Title               |\n"
              "+============================+\n"
              "| A-1  | the quick brown fox |\n"
              "|      | jumps over the lazy |\n"
              "|      | dog                 |\n"
              "|------+---------------------|\n"
              "| A-22 | short               |\n"
              "+------+---------------------+");
    // Without a terminal every column keeps its natural width.
    const std::string natural = table.render();
    EXPECT_NE(natural.find("| the quick brown fox jumps over the lazy dog |"), std::string::npos) << natural;
    // Wide enough: the same as natural.
    EXPECT_EQ(table.render(200), natural);
}

TEST(TableRenderer, EveryLineFitsTheTerminalWhenPossible) {
    // The natural widths of these nine columns add up to about 199 columns, so each width tried
    // forces wrapping.
    Table table({"#", "ID", "Type", "Status", "Estimation", "Spent Time", "Sprint", "Assignee", "Title"});
    table.add_row({"1", "DEMO-1", "Usability Problem", "To be discussed", "1w 2d", "N/A", "Sprint 5, Iteration 3",
                   "Alice Liddell, Bob Builder", "Audit log returns 500 when two admins edit the same record at once"});
    for (std::size_t width : {100u, 120u, 140u}) {
        // line.size() counts bytes; all the text here is ASCII, so it equals the column count.
        std::istringstream lines(table.render(width));
        std::string line;
        while (std::getline(lines, line)) EXPECT_LE(line.size(), width) << "width " << width << ": " << line;
    }
}

// The words of the header row, read back from a rendered table (the lines before the "+===" border).
std::vector<std::string> header_words(const std::string& rendered) {
    std::istringstream lines(rendered);
    std::string line, word;
    std::getline(lines, line);  // the top border
    std::vector<std::string> words;
    // Header lines run until the '=' rule; a wrapped header spreads its words over several lines,
    // and a word cut in two would come back as two pieces and fail the comparison.
    while (std::getline(lines, line) && !line.starts_with("+=")) {
        std::istringstream cells(line);
        while (cells >> word)
            if (word != "|") words.push_back(word);
    }
    // Sorted because wrapping changes the order in which the words are read across lines.
    std::sort(words.begin(), words.end());
    return words;
}

// Natural width 34; each column as wide as its header's longest word: 26.
Table two_word_headers() {
    // Natural: columns 3 ("A-1"), 10 and 11, plus 2 of padding each and 4 bars. Floor: 3, 5
    // ("Spent", also "1w 2d") and 8 ("Assigned").
    Table table({"ID", "Spent Time", "Assigned To"});
    table.add_row({"A-1", "1w 2d", "Alice"});
    return table;
}

TEST(TableRenderer, HeadersWrapAtTheirSpacesToFitTheTerminal) {
    const Table table = two_word_headers();
    // At 28 the 2 columns above the floor go to Spent Time, 7 wide instead of 5, while Assigned To
    // stays at its floor of 8.
    EXPECT_EQ(table.render(28),
              "+-----+---------+----------+\n"
              "| ID  | Spent   | Assigned |\n"
              "|     | Time    | To       |\n"
              "+==========================+\n"
              "| A-1 | 1w 2d   | Alice    |\n"
              "+-----+---------+----------+");
    // From the floor (each column as wide as its header's longest word) to the natural width:
    // the table takes the whole terminal and no header word is cut.
    const std::vector<std::string> words = {"Assigned", "ID", "Spent", "Time", "To"};
    for (std::size_t width = 26; width <= 34; ++width) {
        const std::string rendered = table.render(width);
        std::istringstream lines(rendered);
        std::string line;
        std::set<std::size_t> line_widths;
        while (std::getline(lines, line)) line_widths.insert(line.size());
        // Every line of each rendering is exactly the terminal width, so between floor and natural
        // width the table fills the terminal.
        EXPECT_EQ(line_widths, std::set<std::size_t>{width}) << rendered;
        EXPECT_EQ(header_words(rendered), words) << rendered;
    }
}

TEST(TableRenderer, ATerminalNarrowerThanTheFloorGetsTheTableAtItsFloor) {
    const Table table = two_word_headers();
    // Each column as wide as its header's longest word, whatever the terminal lacks.
    for (std::size_t width : {1u, 20u, 26u})
        EXPECT_EQ(table.render(width),
                  "+-----+-------+----------+\n"
                  "| ID  | Spent | Assigned |\n"
                  "|     | Time  | To       |\n"
                  "+========================+\n"
                  "| A-1 | 1w 2d | Alice    |\n"
                  "+-----+-------+----------+")
            << width;

    // A header word longer than 12 columns is cut at 12, as any cell.
    Table long_word({"Acknowledgement Date"});
    // "Acknowledgement" is 15 columns, so even on a 5-column terminal the column is 12 wide and
    // the word breaks after "Acknowledgem".
    EXPECT_EQ(long_word.render(5),
              "+--------------+\n"
              "| Acknowledgem |\n"
              "| ent Date     |\n"
              "+==============+\n"
              "+--------------+");
}

// A character's width in terminal columns is Unicode's: wide and fullwidth characters, emoji
// shown as pictures among them, take two; combining marks and invisible characters none.
TEST(DisplayWidth, EachCharacterTakesTheColumnsUnicodeGivesIt) {
    // Each case pairs UTF-8 text with its expected columns; the emoji title adds up as 2 + 13 + 2
    // + 6 = 23, and the escape byte in "a\x1bb" adds none.
    const struct {
        const char* what;
        std::string text;
        std::size_t columns;
    } cases[] = {
        {"check mark button U+2705", "\xE2\x9C\x85", 2},
        {"cross mark U+274C", "\xE2\x9D\x8C", 2},
        {"star U+2B50", "\xE2\xAD\x90", 2},
        {"hot beverage U+2615", "\xE2\x98\x95", 2},
        {"rocket U+1F680", "\xF0\x9F\x9A\x80", 2},
        {"beetle U+1FAB2", "\xF0\x9F\xAA\xB2", 2},
        {"CJK ideographs", "\xE6\x97\xA5\xE6\x9C\xAC", 4},
        {"Hangul syllables", "\xED\x95\x9C\xEA\xB8\x80", 4},
        {"fullwidth letter", "\xEF\xBC\xA1", 2},
        {"e and a combining acute accent", "e\xCC\x81", 1},
        {"precomposed e acute", "\xC3\xA9", 1},
        {"zero width space", "a\xE2\x80\x8B" "b", 2},
        {"an emoji title", "\xE2\x9C\x85 Release 2.0 \xF0\x9F\x9A\x80 ready", 23},
        {"plain ASCII", "Release 2.0", 11},
        {"control characters", "a\x1b" "b", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(tolv::presentation::display_width(c.text), c.columns) << c.what;
}

// The A-2 title measures 34 columns, 4 + 2 + 10 + 2 + 8 + 2 + 6 with each emoji counted as 2,
// which gives the Title column its 36 dashes with padding.
TEST(TableRenderer, RowsWithEmojiKeepTheTableRectangular) {
    Table table({"ID", "Title"});
    table.add_row({"A-1", "\xE2\x9C\x85 Release 2.0 \xF0\x9F\x9A\x80 ready"});
    table.add_row({"A-2", "Fix \xE2\x9D\x8C crash on \xE2\xAD\x90 rating \xE2\x98\x95 break"});
    table.add_row({"A-3", "plain"});
    // Each line as many columns as the top border, in a pipe and on a narrow terminal.
    EXPECT_EQ(table.render(),
              "+-----+------------------------------------+\n"
              "| ID  | Title                              |\n"
              "+==========================================+\n"
              "| A-1 | \xE2\x9C\x85 Release 2.0 \xF0\x9F\x9A\x80 ready            |\n"
              "|-----+------------------------------------|\n"
              "| A-2 | Fix \xE2\x9D\x8C crash on \xE2\xAD\x90 rating \xE2\x98\x95 break |\n"
              "|-----+------------------------------------|\n"
              "| A-3 | plain                              |\n"
              "+-----+------------------------------------+");
    // At 24 columns Title gets 24 - 10 = 14, which "✅ Release 2.0" fills exactly (2 + 12).
    EXPECT_EQ(table.render(24),
              "+-----+----------------+\n"
              "| ID  | Title          |\n"
              "+======================+\n"
              "| A-1 | \xE2\x9C\x85 Release 2.0 |\n"
              "|     | \xF0\x9F\x9A\x80 ready       |\n"
              "|-----+----------------|\n"
              "| A-2 | Fix \xE2\x9D\x8C crash   |\n"
              "|     | on \xE2\xAD\x90 rating   |\n"
              "|     | \xE2\x98\x95 break       |\n"
              "|-----+----------------|\n"
              "| A-3 | plain          |\n"
              "+-----+----------------+");
}

TEST(TableRenderer, ATabInACellIsShownAsOneSpace) {
    Table table({"ID", "Title"});
    table.add_row({"A-1", "Col A\tCol B\tCol C"});
    table.add_row({"A-2", "\tleading"});
    table.add_row({"A-3\t", "trailing\t"});
    // A trailing tab still counts: "A-3\t" is 4 columns and widens ID to 6 dashes, and a leading
    // tab stays as a leading space. At 20 columns Title gets 9, which "Col A Col" fills.
    EXPECT_EQ(table.render(),
              "+------+-------------------+\n"
              "| ID   | Title             |\n"
              "+==========================+\n"
              "| A-1  | Col A Col B Col C |\n"
              "|------+-------------------|\n"
              "| A-2  |  leading          |\n"
              "|------+-------------------|\n"
              "| A-3  | trailing          |\n"
              "+------+-------------------+");
    // Wrapped on a terminal, the tab breaks a line as a space does.
    EXPECT_EQ(table.render(20),
              "+------+-----------+\n"
              "| ID   | Title     |\n"
              "+==================+\n"
              "| A-1  | Col A Col |\n"
              "|      | B Col C   |\n"
              "|------+-----------|\n"
              "| A-2  |  leading  |\n"
              "|------+-----------|\n"
              "| A-3  | trailing  |\n"
              "+------+-----------+");
}

TEST(TableRenderer, ACrBeforeALineBreakIsPartOfItAndALoneCrIsShown) {
    Table table({"LOGIN", "FULL NAME"});
    table.add_row({"jane.doe", "Jane\r\nDoe"});
    table.add_row({"cr", "a\rb\r\r\n"});
    // "\r\n" breaks a line as "\n" does; each lone \r becomes ^M, so "a\rb\r\r\n" shows a^Mb^M
    // followed by an empty second line from the final break.
    EXPECT_EQ(table.render(),
              "+----------+-----------+\n"
              "| LOGIN    | FULL NAME |\n"
              "+======================+\n"
              "| jane.doe | Jane      |\n"
              "|          | Doe       |\n"
              "|----------+-----------|\n"
              "| cr       | a^Mb^M    |\n"
              "|          |           |\n"
              "+----------+-----------+");
}

TEST(TableRenderer, LongCellsWrapIntoLinesThatFitWithoutLosingText) {
    // Words of every kind: plain, wide characters, and words longer than the column.
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        if (i) text += ' ';
        // Every seventh word is 50 x's, longer than any column at this width, so it must be cut;
        // the other multiples of 3 are two CJK ideographs of 4 columns.
        text += i % 7 == 0 ? std::string(50, 'x') : i % 3 == 0 ? "\xE6\x97\xA5\xE6\x9C\xAC" : "word" + std::to_string(i);
    }
    Table table({"ID", "Title"});
    table.add_row({"A-1", text});
    std::istringstream lines(table.render(40));
    std::string line, kept;
    int n = 0;
    while (std::getline(lines, line)) {
        // display_width rather than size, because of the wide characters.
        EXPECT_LE(tolv::presentation::display_width(line), 40u) << line;
        // The first three lines are the top border, the header and the '=' rule; lines that do not
        // start with "| " are row separators or the bottom border.
        if (++n <= 3 || !line.starts_with("| ")) continue;  // borders and the header
        // Keeps the Title cell: everything after the first " | ", which ends the ID cell.
        kept += line.substr(line.find(" | ") + 3);
    }
    // Spaces and bars are dropped on both sides, so padding, the right border and breaks at spaces
    // do not count; only the characters and their order are compared.
    std::erase(kept, ' ');
    std::erase(kept, '|');
    std::erase(text, ' ');
    EXPECT_EQ(kept, text);
}

}  // namespace
