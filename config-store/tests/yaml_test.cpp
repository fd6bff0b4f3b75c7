/*
 * Tests the configuration store's YAML reader and writer through read_text_fields, read_fields,
 * write_mapping, choose_style and type_error. Reading cases pass text through a small read wrapper
 * that maps four known keys to optional strings. Each case then compares either those values or
 * the single error message that chain_of collects. Writing cases round-trip a list of awkward
 * values through write_mapping and back through the reader, check the style chosen for each value,
 * and pin exact output bytes. Error cases also check that no message repeats a value taken from
 * the input.
 */
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.hpp"
#include "youtrack_config/yaml.hpp"

namespace {

using config_store_test::chain_of;
using testing::HasSubstr;
using testing::Not;
using youtrack_config::yaml::ScalarStyle;

// The four keys the reader is asked for; their order fixes the index of each value in Fields and
// in the read result, so index 0 is url and index 3 is board_name.
constexpr std::array<std::string_view, 4> kFields{"url", "token", "default_sprint", "board_name"};

using Fields = std::array<std::optional<std::string>, 4>;

// One reading case: an empty error means the text must read to expected, otherwise reading must
// throw a one-entry chain whose message contains error.
struct ReadCase {
    std::string name;
    std::string text;
    Fields expected{};
    std::string error{};  // substring of the error when reading must fail
};

// Reads the four kFields under the type name "struct Config", which the expected error messages
// quote, and copies the four results into a Fields array so that cases can compare them with ==.
Fields read(const std::string& text) {
    auto values = youtrack_config::yaml::read_text_fields(text, "struct Config", kFields);
    return {values[0], values[1], values[2], values[3]};
}

TEST(YamlRead, TakesEveryScalarAsItsTextAndRefusesWhatIsNotAFlatMapping) {
    // Each expected Fields lists url, token, default_sprint and board_name in that order; a
    // shorter brace list leaves the rest nullopt, and {} means none of the keys is set.
    const std::vector<ReadCase> cases{
        {"empty stream", "", {}},
        {"only a document marker", "---\n", {}},
        {"only a comment", "# nothing here\n\n", {}},
        {"typed-looking scalars stay text",
         "url: true\ntoken: 0123\ndefault_sprint: null\nboard_name: ~\n",
         {"true", "0123", "null", "~"}},
        {"key without value is the empty text", "url:\ntoken: ''\n", {"", "", std::nullopt, std::nullopt}},
        {"other keys are ignored whatever their shape",
         "other: {a: [1, {b: c}], d: e}\nlist:\n  - x\n  - y\nurl: u\n",
         {"u", std::nullopt, std::nullopt, std::nullopt}},
        {"quotes and escapes are resolved",
         "url: 'it''s'\ntoken: \"a\\tb\"\n",
         {"it's", "a\tb", std::nullopt, std::nullopt}},
        {"aliases of scalars", "url: &a x\nboard_name: *a\n", {"x", std::nullopt, std::nullopt, "x"}},
        {"byte order mark", "\xEF\xBB\xBFurl: x\n", {"x", std::nullopt, std::nullopt, std::nullopt}},
        {"literal block", "url: |-\n  a\n  b\n", {"a\nb", std::nullopt, std::nullopt, std::nullopt}},
        {"non-ASCII", "default_sprint: Spr\xC3\xAFnt \xE6\x97\xA5\n",
         {std::nullopt, std::nullopt, "Spr\xC3\xAFnt \xE6\x97\xA5", std::nullopt}},
        {"CRLF line ends", "url: a\r\ntoken: 'b'\r\n", {"a", "b", std::nullopt, std::nullopt}},
        {"keys are case-sensitive", "URL: x\nToken: y\n", {}},
        {"repeated known key", "url: a\nurl: b\n", {}, "duplicate field `url`"},
        {"repeated unknown key", "other: 1\nother: 2\n", {}, "duplicate field `other`"},
        {"two documents", "url: a\n---\nurl: b\n", {}, "more than one YAML document"},
        {"two documents, second broken", "url: a\n---\n[\n", {}, "more than one YAML document"},
        {"sequence document", "- a\n- b\n", {}, "invalid type: sequence, expected struct Config"},
        {"string document", "just words\n", {}, "invalid type: string, expected struct Config"},
        {"null document", "null\n", {}, "invalid type: null, expected struct Config"},
        {"quoted empty document", "''\n", {}, "invalid type: string, expected struct Config"},
        {"sequence value", "url: [a]\n", {}, "url: invalid type: sequence, expected a string"},
        {"mapping value", "token:\n  a: b\n", {}, "token: invalid type: map, expected a string"},
        {"alias of a mapping as a value", "other: &m {a: b}\nurl: *m\n", {}, "url: invalid type"},
        {"unknown alias", "url: *nope\n", {}, "unknown anchor"},
        {"key that is a sequence", "[a, b]: x\n", {}, "expected field identifier"},
        {"truncated quote", "url: 'abc\n", {}, "line"},
        {"bad indentation", "url: a\n  token: b\n", {}, "line"},
        {"NUL byte", std::string("url: a\0b\n", 9), {}, "control characters are not allowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.error.empty()) {
            Fields got;
            auto chain = chain_of([&] { got = read(c.text); });
            // chain.front() is only evaluated when the assertion fails, that is when the chain is
            // non-empty, so it prints the outermost error.
            ASSERT_TRUE(chain.empty()) << chain.front();
            EXPECT_EQ(got, c.expected);
        } else {
            auto chain = chain_of([&] { (void)read(c.text); });
            // A failure must come as exactly one message, so the substring check cannot pass on
            // some inner cause.
            ASSERT_EQ(chain.size(), 1u);
            EXPECT_THAT(chain[0], HasSubstr(c.error));
        }
    }
}

TEST(YamlRead, ErrorsNeverEchoValues) {
    // The marker "SECRET" inside this token is what every message is searched for; each text below
    // places it where an error is reported at or right after it.
    const std::string secret = "perm-SECRET-Zq81";
    const std::vector<std::string> texts{
        secret + "\n",                             // a document that is only the token
        "token: " + secret + "\n[\n",              // a syntax error after the token
        "token: [" + secret + "]\n",               // wrong type
        "token: " + secret + "\ntoken: again\n",   // repeated key
        "token: '" + secret,                       // cut short
        "token: " + secret + "\n---\nurl: x\n",   // two documents
        "token: \"" + secret + "\\q\"\n",          // bad escape
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        auto chain = chain_of([&] { (void)read(text); });
        // Each text must fail; a text that read without error would leave the echo check with no
        // message to look at.
        ASSERT_FALSE(chain.empty());
        for (const auto& message : chain) EXPECT_THAT(message, Not(HasSubstr("SECRET")));
    }
}

TEST(YamlRead, NestingInAnIgnoredKeyIsSkippedUpToALimit) {
    // Ten brackets deep stays under the nesting limit, so the ignored key is skipped and url still
    // reads as "x".
    EXPECT_EQ(read("other: " + std::string(10, '[') + std::string(10, ']') + "\nurl: x\n")[0], "x");
    EXPECT_EQ(read("other:\n a:\n  b:\n   c: [d, {e: f}]\nurl: x\n")[0], "x");
    // libyaml's cost grows with the square of the depth: a file of brackets must fail fast.
    for (char open : {'[', '{'}) {
        // A million unclosed brackets must stop at the depth limit with one message, instead of
        // being parsed to their full depth.
        auto chain = chain_of([&] { (void)read("other: " + std::string(1000000, open) + "\n"); });
        ASSERT_EQ(chain.size(), 1u);
        EXPECT_THAT(chain[0], HasSubstr("nesting deeper than"));
    }
}

// Values that a careless writer would turn into another type, another text or broken YAML.
const std::vector<std::string>& awkward_values() {
    // Includes the empty string, a run of 5000 characters, and a value with an embedded NUL, built
    // with an explicit length because a literal would end at the NUL.
    static const std::vector<std::string> values{
        "plain", "https://acme.example.com/youtrack", "yes", "No", "TRUE", "y", "N", "off", "On", "0123", "123",
        "1e3", "0x1F", ".inf", "-.inf", ".nan", "~", "null", "Null", "NULL", "nil", "- x", "-x", "-", "+1",
        ".hidden", "a: b", "a:", "a:b", "#x", "a #b", "a#b", "", " ", " lead", "trail ", "it's", "'quoted'",
        "\"dq\"", "back\\slash", "@at", "%p", "`tick", "?", "? x", "?x", ":x", ": x", "[x]", "{x}", "*x", "&x",
        "!x", "|x", ">x", "x,y", "---", "...", "a\nb", "a\n", "a\n\n", "\n", "\n\n", "\nlead", " x\ny",
        "a \nb", "a\nb ", "multi\n  indented\n\nlines\n\n\n", "tab\tx", "\t", "cr\rx", "crlf\r\n",
        "bell\x07", "del\x7F", "h\xC3\xA9llo w\xC3\xB6rld", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
        "nel\xC2\x85x", "bom\xEF\xBB\xBF", "ls\xE2\x80\xA8x", "nbsp\xC2\xA0", "emoji \xF0\x9F\x98\x80",
        "perm:YWRtaW4=.MS0x.abcDEF123", "a\n# not a comment\n---\n...\n- item",
        "key: |\n  not a block", "\n\nx\n\n", std::string(5000, 'x'), std::string("nul\0x", 5),
    };
    return values;
}

TEST(YamlWrite, EveryValueReadsBackAsTheSameText) {
    for (const auto& value : awkward_values()) {
        SCOPED_TRACE(testing::PrintToString(value));
        // As the only entry, and between two others so that a block scalar must end cleanly.
        std::array<std::pair<std::string_view, std::string_view>, 1> alone{{{"url", value}}};
        // Each written mapping must end with a newline before it is read back as url.
        std::string text = youtrack_config::yaml::write_mapping(alone);
        ASSERT_EQ(text.back(), '\n');
        EXPECT_EQ(read(text)[0], value) << text;

        // With token sharing the value and board_name after it, a block scalar for url or token
        // must end before the next key for board_name to read back as "after".
        std::array<std::pair<std::string_view, std::string_view>, 3> among{
            {{"url", value}, {"token", value}, {"board_name", "after"}}};
        text = youtrack_config::yaml::write_mapping(among);
        Fields got = read(text);
        EXPECT_EQ(got[0], value) << text;
        EXPECT_EQ(got[1], value) << text;
        EXPECT_EQ(got[3], "after") << text;
    }
}

TEST(YamlWrite, PicksThePlainestStyleThatReadsBackUnchanged) {
    // The expected styles: plain where the text reads back the same, single quotes where plain
    // text would read as another value or break the mapping, a literal block for line breaks, and
    // double quotes for a tab or a space before a line break.
    const std::vector<std::pair<std::string, ScalarStyle>> cases{
        {"plain", ScalarStyle::Plain},
        {"Sprint 12", ScalarStyle::Plain},
        {"https://acme.example.com", ScalarStyle::Plain},
        {"a:b", ScalarStyle::Plain},
        {"h\xC3\xA9llo", ScalarStyle::Plain},
        {"yes", ScalarStyle::SingleQuoted},
        {"No", ScalarStyle::SingleQuoted},
        {"0123", ScalarStyle::SingleQuoted},
        {"~", ScalarStyle::SingleQuoted},
        {"null", ScalarStyle::SingleQuoted},
        {"- x", ScalarStyle::SingleQuoted},
        {"a: b", ScalarStyle::SingleQuoted},
        {"#x", ScalarStyle::SingleQuoted},
        {"", ScalarStyle::SingleQuoted},
        {"trail ", ScalarStyle::SingleQuoted},
        {"a\nb", ScalarStyle::Literal},
        {" x\ny", ScalarStyle::Literal},
        {"a \nb", ScalarStyle::DoubleQuoted},
        {"tab\tx", ScalarStyle::DoubleQuoted},
    };
    for (const auto& [value, style] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(youtrack_config::yaml::choose_style(value), style);
    }
}

TEST(YamlWrite, ExactBytes) {
    using Entries = std::vector<std::pair<std::string_view, std::string_view>>;
    // For example "'q'" doubles each quote inside single quotes to '''q''', and " a\n\n" takes the
    // indentation indicator 2 because its first line starts with a space, plus keep chomping (+)
    // for its trailing blank line.
    const std::vector<std::pair<Entries, std::string>> cases{
        {{{"url", "https://a.example.com"}, {"token", "perm:x"}}, "url: https://a.example.com\ntoken: perm:x\n"},
        {{{"url", ""}, {"token", ""}}, "url: ''\ntoken: ''\n"},
        {{{"default", "yes"}}, "default: 'yes'\n"},
        {{{"board_name", "it's"}}, "board_name: it's\n"},
        {{{"board_name", "'q'"}}, "board_name: '''q'''\n"},
        {{{"url", "a\nb"}, {"token", "t"}}, "url: |-\n  a\n  b\ntoken: t\n"},
        {{{"url", "a\n"}}, "url: |\n  a\n"},
        {{{"url", " a\n\n"}}, "url: |2+\n   a\n\n"},
        {{{"url", "a\tb"}}, "url: \"a\\tb\"\n"},
    };
    for (const auto& [entries, expected] : cases) {
        EXPECT_EQ(youtrack_config::yaml::write_mapping(entries), expected);
    }
}

TEST(YamlWrite, RefusesTextThatIsNotUtf8) {
    // The byte 0xFF can never appear in UTF-8, so writing it must fail with one message instead of
    // emitting it.
    std::array<std::pair<std::string_view, std::string_view>, 1> entries{{{"url", "bad\xFF"}}};
    auto chain = chain_of([&] { (void)youtrack_config::yaml::write_mapping(entries); });
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_THAT(chain[0], HasSubstr("not valid UTF-8"));
}

}  // namespace

namespace {

TEST(YamlReadFields, KeepsSequencesOfScalarsAndTheScalarStyle) {
    // Unlike read_text_fields, read_fields keeps each value's kind, its resolved type, and whether
    // each scalar was plain.
    constexpr std::array<std::string_view, 4> fields{"tags", "updated", "empty", "nested"};
    auto values = youtrack_config::yaml::read_fields(
        "tags:\n- a\n- 'b'\nupdated: 0123\nempty:\nnested: [x, [y]]\n", "struct ArticleFrontmatter", fields);
    using Kind = youtrack_config::yaml::FieldValue::Kind;
    ASSERT_TRUE(values[0] && values[1] && values[2] && values[3]);
    EXPECT_EQ(values[0]->kind, Kind::Sequence);
    ASSERT_EQ(values[0]->items.size(), 2u);
    EXPECT_EQ(values[0]->items[0].text, "a");
    // "a" was written plain and 'b' single-quoted; both texts come back unquoted, so only the
    // plain flag tells them apart.
    EXPECT_TRUE(values[0]->items[0].plain);
    EXPECT_EQ(values[0]->items[1].text, "b");
    EXPECT_FALSE(values[0]->items[1].plain);
    // nested stays false for a flat sequence and is set for nested: [x, [y]], a sequence that
    // holds another sequence.
    EXPECT_FALSE(values[0]->nested);
    EXPECT_EQ(values[1]->scalar.text, "0123");
    // The plain 0123 keeps its text as written but is typed integer, while an empty value is typed
    // null with empty text.
    EXPECT_EQ(values[1]->type, "integer");
    EXPECT_EQ(values[2]->scalar.text, "");
    EXPECT_EQ(values[2]->type, "null");
    EXPECT_TRUE(values[3]->nested);
    EXPECT_EQ(youtrack_config::yaml::type_error(*values[3], "a string"),
              "invalid type: sequence, expected a string at line 6 column 9");
}

}  // namespace
