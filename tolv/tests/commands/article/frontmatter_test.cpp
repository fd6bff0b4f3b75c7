// The article file format: exact bytes, the reader's leniency and refusals, and above all
// that whatever the writer produces reads back to the same front matter and body.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/article/frontmatter.hpp"
#include "platform/sha256.hpp"
#include "support/failure.hpp"
#include "youtrack_client/error.hpp"

namespace {

namespace fm = tolv::commands::article::frontmatter;
using fm::ArticleFrontmatter;
using ::testing::HasSubstr;
using tolv::testing::failure;

// Collects the lines of the YAML part of a written file, starting at byte 4, just past the opening
// "---\n", and stopping at the first "\n---\n". It expects that shape: for "---\nid: a\n---\n",
// end is 9, the one pass reads "id: a" from 4 to 9, and start becomes 10 > 9, which ends the loop.
std::vector<std::string> yaml_lines(const std::string& file) {
    std::vector<std::string> lines;
    std::size_t start = 4;  // after the opening fence
    const std::size_t end = file.find("\n---\n", start);
    while (start <= end) {
        std::size_t nl = file.find('\n', start);
        lines.push_back(file.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// Pins the exact bytes the writer gives: fields in a fixed order, a blank line between the closing
// fence and the body, and quotes only where a plain scalar would not read back as the same string.
// "186-3" is quoted, and "Deploy: staging" is quoted because of its ": ". An empty parent is
// written as ''.
TEST(ArticleFile, WritesTheDocumentedLayout) {
    ArticleFrontmatter f;
    f.id = "186-3";
    f.id_readable = "DEMO-A-1";
    f.summary = "Deploy: staging";
    f.project = "DEMO";
    f.tags = {"ops", "howto"};
    f.updated = 1700000000123;
    f.content_sha256 = tolv::platform::sha256_hex("Steps.\n");
    // The digits stand plain when they begin with a letter, quoted when with a digit.
    const std::string digest = f.content_sha256[0] >= 'a' ? f.content_sha256 : "'" + f.content_sha256 + "'";
    // Each tag takes its own "- " line, and updated is written as a plain integer.
    EXPECT_EQ(fm::write(f, "Steps.\n"), "---\n"
                                         "id: '186-3'\n"
                                         "id_readable: DEMO-A-1\n"
                                         "summary: 'Deploy: staging'\n"
                                         "project: DEMO\n"
                                         "parent: ''\n"
                                         "tags:\n"
                                         "- ops\n"
                                         "- howto\n"
                                         "updated: 1700000000123\n"
                                         "content_sha256: " +
                                             digest +
                                             "\n"
                                             "---\n"
                                             "\n"
                                             "Steps.\n");
    // No tags are written as the flow form "[]", and a negative updated stays plain.
    f.tags.clear();
    f.updated = -5;
    f.content_sha256 = tolv::platform::sha256_hex("x");  // 2d711642..., begins with a digit
    EXPECT_THAT(fm::write(f, ""), HasSubstr("\ntags: []\nupdated: -5\ncontent_sha256: '2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881'\n---\n\n"));
    f.content_sha256 = tolv::platform::sha256_hex("");  // e3b0c442..., begins with a letter
    EXPECT_THAT(fm::write(f, ""), HasSubstr("\ncontent_sha256: e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n---\n\n"));
}

// Checks the helper against the standard SHA-256 test vectors for the empty string and "abc".
TEST(ArticleFile, Sha256) {
    EXPECT_EQ(tolv::platform::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(tolv::platform::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Texts that each need care: YAML words, numbers, indicators, quotes, blanks, line ends,
// control characters, fences and markers inside a value, text outside ASCII.
const std::vector<std::string> kAwkwardTexts = {
    "",          "plain words", "yes",       "No",         "on",          "true",        "null",
    "~",         "Null",        "123",       "-7",         "0123",        "0x1F",        "0o17",
    "1e5",       "3.14",        ".inf",      "-.NaN",      "nan",         "-x",          "- item",
    "--",        "---",         "...",       "a: b",       "a:b",         "a:",          ": c",
    "? q",       "?x",          "x #y",      "x#y",        "#h",          "# Heading",   ",c",
    "[a]",       "{a}",         "&anchor",   "*alias",     "!tag",        "|pipe",       ">fold",
    "'single'",  "it's",        "\"double\"", "%pct",      "`tick`",      "@at",         " lead",
    "trail ",    "  ",          "tab\there", "cr\rhere",   "\x1b[31mred", "del\x7f",     "a\n",
    "a\nb",      "a\n\n",       "\n",        "\n\n",       " a\nb",       "\nb",         "a \nb",
    "a\nb ",     "a\n---\nb",   "---\n",     "a\n...\nb",  "key: value\nother: x\n",    "\r\n",
    "crlf\r\nx", "Ünïcödé ✓ 日本", "nbsp\u00a0", "ls\u2028ps\u2029", "bom\ufeff", "c1\u0085x",
    "line\n  indented\n\ttab",  "  two\n lead\n",           "trailing\n\n\n",
};

// Bodies that probe the reader's fence and blank-line handling: no final newline, CRLF, leading
// blank lines, and a body that itself opens with front matter or is a lone fence.
const std::vector<std::string> kAwkwardBodies = {
    "",
    "no final newline",
    "one line\n",
    "---\nid: 'x'\n---\n\nA body that itself starts with front matter.\n",
    "Windows\r\nline ends\r\n",
    "\n\nleading empty lines",
    "\r\nleading CRLF",
    "ends with blanks\n\n\n",
    "---",
    "tab\tand\x1b escape",
};

// Every awkward text goes into every string field at once, twice among the tags and even as the
// digest, which is only a string here. The body cycles through kAwkwardBodies by i modulo its
// size. updated is i*1000003-5, so it runs -5, 999998 and onward.
TEST(ArticleFile, EveryAwkwardTextAndBodyReadsBackUnchanged) {
    std::size_t i = 0;
    for (const auto& text : kAwkwardTexts) {
        ArticleFrontmatter f;
        f.id = text;
        f.id_readable = "DEMO-A-" + std::to_string(i);
        f.summary = text;
        f.project = text;
        f.parent = text;
        f.tags = {text, "plain", text};
        f.updated = static_cast<std::int64_t>(i) * 1000003 - 5;
        f.content_sha256 = text;
        const std::string& body = kAwkwardBodies[i % kAwkwardBodies.size()];
        ++i;
        std::string file;
        // The writer must accept every valid UTF-8 text, whatever YAML would otherwise make of it.
        ASSERT_NO_THROW(file = fm::write(f, body)) << "text: " << testing::PrintToString(text);
        // No value may put a bare "---" line among the YAML lines, which the reader would take for
        // the closing fence.
        for (const auto& line : yaml_lines(file)) {
            EXPECT_NE(line, "---") << "a value wrote a fence line: " << testing::PrintToString(text);
        }
        fm::ArticleFile back;
        ASSERT_NO_THROW(back = fm::read(file)) << testing::PrintToString(file);
        // Read-back must give field-for-field equality, with no trimming, unquoting or type
        // change, for every text.
        EXPECT_EQ(back.frontmatter, f) << testing::PrintToString(file);
        EXPECT_EQ(back.body, body) << testing::PrintToString(file);
        // And once more: the second generation of the file is the same bytes.
        EXPECT_EQ(fm::write(back.frontmatter, back.body), file);
    }
    // With a real digest of the body, the body read back still hashes to the stored
    // content_sha256.
    for (const auto& body : kAwkwardBodies) {
        ArticleFrontmatter f;
        f.id = "1-1";
        f.content_sha256 = tolv::platform::sha256_hex(body);
        auto back = fm::read(fm::write(f, body));
        EXPECT_EQ(back.body, body);
        EXPECT_EQ(tolv::platform::sha256_hex(back.body), f.content_sha256);
    }
}

// A value ending in two or more newlines is written as a keep-chomped literal block "|+", whose
// trailing blank line is part of the value.
TEST(ArticleFile, KeepIndicatorEndsTheDocument) {
    ArticleFrontmatter f;
    f.summary = "a\n\n";
    EXPECT_THAT(fm::write(f, "b"), HasSubstr("summary: |+\n  a\n\nproject: ''\n"));
    // When that keeping block is the last literal block, the writer puts a "..." document end
    // before the closing fence.
    EXPECT_THAT(fm::write(f, "b"), HasSubstr("\n...\n---\n\nb"));
    // A later literal block ending in one newline means the keeping block is no longer last, and
    // the "..." goes away.
    f.parent = "later\nblock\n";  // the last literal block no longer keeps
    EXPECT_THAT(fm::write(f, "b"), ::testing::Not(HasSubstr("...")));
    f.summary = "x";
    f.parent = "";
    // A tag with kept trailing newlines takes the same "|+" form inside the sequence.
    f.tags = {"t\n\n"};
    EXPECT_THAT(fm::write(f, "b"), HasSubstr("tags:\n- |+\n  t\n\nupdated: 0\n"));
}

// Each bad text breaks UTF-8 differently, or at a different place: at the end, alone, after a
// newline, or behind a long valid prefix. Plain, quoted and block styles are all covered.
TEST(ArticleFile, RefusesTextThatIsNotUtf8) {
    // Wherever the bad bytes sit, in whatever field, and whatever style the rest would ask for.
    // A long text lives on the heap, where reading past its end is caught.
    const std::string long_text = "a text longer than any short-string buffer, ending in the euro sign \xe2\x82\xac";
    for (const std::string& bad :
         std::vector<std::string>{"bad\xff", "\xff", "two\nlines\xc3", "\x80 lone continuation", "cut \xe2\x80", "yes\xc0\xaf",
                                  "line\n\xed\xa0\x80", long_text + "\xff", long_text + "\n\xff"}) {
        ArticleFrontmatter f;
        f.summary = bad;
        auto chain = failure([&] { fm::write(f, ""); });
        // A refusal is a chain of exactly two messages, with "serialize frontmatter" as the outer
        // one.
        ASSERT_EQ(chain.size(), 2u) << testing::PrintToString(bad);
        EXPECT_EQ(chain[0], "serialize frontmatter");
        // A bad tag after a good one is refused the same way, so the sequence items are checked
        // too.
        ArticleFrontmatter tagged;
        tagged.tags = {"ok", bad};
        EXPECT_EQ(failure([&] { fm::write(tagged, ""); }).size(), 2u) << testing::PrintToString(bad);
    }
}

struct ReadCase {
    std::string text;
    // The expected value compares against the string that outcome returns.
    std::string expect;  // "body=<body>" or the error chain joined with " / "
};

// Runs the reader and turns its result into one comparable string. On success it gives "body="
// plus the body and copies the front matter into out when out is given. On any exception it joins
// the error chain with " / ".
std::string outcome(const std::string& text, ArticleFrontmatter* out = nullptr) {
    try {
        auto file = fm::read(text);
        if (out) *out = file.frontmatter;
        return "body=" + file.body;
    } catch (...) {
        std::string joined;
        for (const auto& m : youtrack_client::error_chain(std::current_exception())) {
            joined += (joined.empty() ? "" : " / ") + m;
        }
        return joined;
    }
}

// The opening fence must be exactly "---" plus a line end at byte 0. A byte-order mark, a leading
// newline, a trailing blank or a fourth dash all give the opening error.
TEST(ArticleFile, FencesAndBody) {
    const std::string opening = "missing opening `---` frontmatter fence; file was not produced by `tolv article pull`";
    const std::string closing = "missing closing `---` frontmatter fence";
    // The closing fence must be a whole "---" line, or "---" at the very end, which gives an empty
    // body. After it, one line end and then at most one blank line are dropped. So "\n\n\nbody"
    // after the fence keeps "\nbody". CRLF lines count as line ends, and the first closing fence
    // wins even when the body holds more fences.
    const std::vector<ReadCase> cases = {
        {"", opening},
        {"--", opening},
        {"---", opening},
        {"\xEF\xBB\xBF---\n---\n", opening},
        {"\n---\n---\n", opening},
        {"--- \n---\n", opening},
        {"----\n---\n", opening},
        {"# Title\n", opening},
        {"---\n", closing},
        {"---\r\n", closing},
        {"---\nid: a\n--- \n", closing},
        {"---\nid: a\n----\n", closing},
        {"---\nid: a\n", closing},
        {"---\nid: a\n---", "body="},
        {"---\nid: a\n---\n", "body="},
        {"---\nid: a\n---\nbody", "body=body"},
        {"---\nid: a\n---\n\nbody\n", "body=body\n"},
        {"---\nid: a\n---\n\n\nbody", "body=\nbody"},
        {"---\r\nid: a\r\n---\r\n\r\nbody\r\nmore\r\n", "body=body\r\nmore\r\n"},
        {"---\nid: a\n---\r\r\n\nbody", "body=body"},
        {"---\n---\n\n---\nagain\n---\n", "body=---\nagain\n---\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(c.text), c.expect) << testing::PrintToString(c.text);
    }
}

// An empty or comment-only YAML part gives a default ArticleFrontmatter.
TEST(ArticleFile, YamlReadingRules) {
    ArticleFrontmatter f;
    EXPECT_EQ(outcome("---\n---\n", &f), "body=");
    EXPECT_EQ(f, ArticleFrontmatter{});
    EXPECT_EQ(outcome("---\n# only a comment\n\n---\n", &f), "body=");
    EXPECT_EQ(f, ArticleFrontmatter{});

    // String fields take null and ~ as the literal texts "null" and "~", an empty value as "", and
    // an empty tags key as no tags. updated accepts hex, so 0x10 gives 16.
    EXPECT_EQ(outcome("---\nid: 1-2\nparent: null\nsummary: ~\nproject:\ntags:\nupdated: 0x10\n---\n", &f), "body=");
    EXPECT_EQ(f.id, "1-2");
    EXPECT_EQ(f.parent, "null");
    EXPECT_EQ(f.summary, "~");
    EXPECT_EQ(f.project, "");
    EXPECT_TRUE(f.tags.empty());
    EXPECT_EQ(f.updated, 16);

    // Unknown keys are skipped, however deeply nested their values are.
    EXPECT_EQ(outcome("---\nauthor: {name: x, list: [1, 2]}\nid: a\nextra:\n  - deep: [x]\n---\n", &f), "body=");
    EXPECT_EQ(f.id, "a");
    // Flow sequences work for tags, and a number such as 3 becomes the string "3". Double-quoted
    // escapes are decoded.
    EXPECT_EQ(outcome("---\ntags: [a, 'b c', 3]\nupdated: -42\nsummary: \"tab\\there\"\n---\n", &f), "body=");
    EXPECT_EQ(f.tags, (std::vector<std::string>{"a", "b c", "3"}));
    EXPECT_EQ(f.updated, -42);
    EXPECT_EQ(f.summary, "tab\there");
    EXPECT_EQ(outcome("---\nupdated: +7\n---\n", &f), "body=");
    EXPECT_EQ(f.updated, 7);
    // The full i64 range is accepted, down to INT64_MIN.
    EXPECT_EQ(outcome("---\nupdated: -9223372036854775808\n---\n", &f), "body=");
    EXPECT_EQ(f.updated, INT64_MIN);

    // Each refused YAML part, with a substring of the inner message. An empty substring accepts
    // any message. 0123 is refused for updated although 0x10 was read, and 9223372036854775808 is
    // one past INT64_MAX. Duplicate keys, non-mapping roots, a second document, unknown aliases
    // and 200-deep nesting are refused too.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"id: a\nid: b\n", "duplicate field `id`"},
        {"- a\n- b\n", "expected struct ArticleFrontmatter"},
        {"just text\n", "expected struct ArticleFrontmatter"},
        {"? [a]\n: b\n", "expected field identifier"},
        {"updated: '5'\n", "updated: invalid type: string, expected i64"},
        {"updated: 0123\n", "expected i64"},
        {"updated:\n", "expected i64"},
        {"updated: null\n", "expected i64"},
        {"updated: 1.5\n", "expected i64"},
        {"updated: soon\n", "expected i64"},
        {"updated: 9223372036854775808\n", "expected i64"},
        {"summary: [a]\n", "summary: invalid type: sequence, expected a string"},
        {"parent: {id: x}\n", "parent: invalid type: map, expected a string"},
        {"tags: a\n", "tags: invalid type: string, expected a sequence"},
        {"tags: {a: 1}\n", "expected a sequence"},
        {"tags: [a, [b]]\n", "every tag must be a string"},
        {"id: [unclosed\n", ""},
        {"id: 'unclosed\n", ""},
        {"\tid: a\n", ""},
        {"id: a\n--- \nid: b\n", "more than one YAML document"},
        {"id: *nowhere\n", "unknown anchor"},
        {std::string(200, '[') + std::string(200, ']') + "\n", ""},
    };
    // Every refusal is a two-message chain whose outer message is "parse YAML frontmatter".
    for (const auto& [yaml, message] : refused) {
        auto chain = failure([&] { fm::read("---\n" + yaml + "---\n\nbody"); });
        ASSERT_EQ(chain.size(), 2u) << yaml;
        EXPECT_EQ(chain[0], "parse YAML frontmatter") << yaml;
        EXPECT_THAT(chain[1], HasSubstr(message)) << yaml;
    }
}

// Maps a client Article into front matter: the project's second field, here "DEMO", the parent's
// first, internal id, and the tag names only. The digest is computed from content.
TEST(ArticleFile, FromArticle) {
    youtrack_client::models::Article a;
    a.id = "186-9";
    a.id_readable = "DEMO-A-9";
    a.summary = "Title";
    a.content = "Body\n";
    a.updated = 77;
    a.project = youtrack_client::models::ArticleProjectRef{"0-1", "DEMO", "Demo"};
    a.parent_article = youtrack_client::models::ArticleRef{"186-1", "DEMO-A-1", "Parent"};
    a.tags = {{"6-1", "one"}, {"6-2", "two"}};
    auto f = ArticleFrontmatter::from_article(a);
    EXPECT_EQ(f.id, "186-9");
    EXPECT_EQ(f.id_readable, "DEMO-A-9");
    EXPECT_EQ(f.summary, "Title");
    EXPECT_EQ(f.project, "DEMO");
    EXPECT_EQ(f.parent, "186-1");  // the internal id, not the readable one
    EXPECT_EQ(f.tags, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(f.updated, 77);
    EXPECT_EQ(f.content_sha256, tolv::platform::sha256_hex("Body\n"));
    // Without project or parent, both fields become empty strings.
    a.project.reset();
    a.parent_article.reset();
    f = ArticleFrontmatter::from_article(a);
    EXPECT_EQ(f.project, "");
    EXPECT_EQ(f.parent, "");
}

}  // namespace
