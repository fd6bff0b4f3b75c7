// Control characters in text for people are shown, not obeyed.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "presentation/table.hpp"
#include "presentation/text.hpp"
#include "report.hpp"
#include "youtrack_client/error.hpp"

namespace {

using tolv::presentation::visible;

TEST(VisibleText, ControlCharactersInCaretForm) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain text, ünïcödé ✓", "plain text, ünïcödé ✓"},
        {"tab\tand\nnewline stay", "tab\tand\nnewline stay"},
        {"\x1b]0;title\x07", "^[]0;title^G"},
        {"\x1b[2J", "^[[2J"},
        {"\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", "^[]8;;http://x^[\\link^[]8;;^[\\"},
        {"over\rwrite", "over^Mwrite"},
        {std::string("nul\0end", 7), "nul^@end"},
        {"del\x7f", "del^?"},
        {"csi\xc2\x9b" "31m", "csi^[[31m"},
        {"c1 first\xc2\x80 last\xc2\x9f", "c1 first^[@ last^[_"},
        {"\xc2\xa0 no-break space stays", "\xc2\xa0 no-break space stays"},
        // Bidirectional controls, which could make "invoice<RLO>txt.exe" look like a text file.
        {"invoice\xe2\x80\xaetxt.exe", "invoice<U+202E>txt.exe"},
        {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "<U+202A><U+202B><U+202C><U+202D>"},
        {"\xe2\x81\xa6" "a\xe2\x81\xa7" "b\xe2\x81\xa8" "c\xe2\x81\xa9", "<U+2066>a<U+2067>b<U+2068>c<U+2069>"},
        // The invisible marks and separators that reorder or break a line: U+200E, U+200F,
        // U+061C, U+2028, U+2029.
        {"a\xe2\x80\x8e" "b\xe2\x80\x8f" "c\xd8\x9c" "d\xe2\x80\xa8" "e\xe2\x80\xa9",
         "a<U+200E>b<U+200F>c<U+061C>d<U+2028>e<U+2029>"},
        // Their neighbours are ordinary text: U+200D (joins emoji), U+2027, U+202F, U+2065
        // (unassigned), U+206A, U+061B (Arabic semicolon), U+061D.
        {"\xe2\x80\x8d\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b\xd8\x9d",
         "\xe2\x80\x8d\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b\xd8\x9d"},
        // Cut short at the end of the text: left as it is.
        {"end\xe2\x80", "end\xe2\x80"},
        {"end\xd8", "end\xd8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(visible(c.in), c.out) << c.in;
        EXPECT_EQ(tolv::presentation::needs_visible_form(c.in), c.in != c.out) << c.in;
        std::string in_place = c.in;
        tolv::presentation::make_visible(in_place);
        EXPECT_EQ(in_place, c.out) << c.in;
    }
}

TEST(VisibleText, TableBordersCountTheVisibleForm) {
    tolv::presentation::Table table({"NAME", "SIZE"});
    table.add_row({"invoice\xe2\x80\xaetxt.exe", "1 B"});
    EXPECT_EQ(table.render(),
              "+------------------------+------+\n"
              "| NAME                   | SIZE |\n"
              "+===============================+\n"
              "| invoice<U+202E>txt.exe | 1 B  |\n"
              "+------------------------+------+");
}

TEST(VisibleText, ErrorReportShowsQuotedBodiesVisibly) {
    try {
        youtrack_client::with_context("fetch issues", [] { throw youtrack_client::Error("HTTP 500: \x1b[2Jboom"); });
    } catch (...) {
        EXPECT_EQ(tolv::error_report(std::current_exception()),
                  "Error: fetch issues\n\nCaused by:\n    HTTP 500: ^[[2Jboom\n");
    }
}

}  // namespace

namespace {

// The token in use is never shown, however a server or a gateway quotes it, and only while it
// is hidden; short texts are not looked for.
TEST(VisibleText, TheHiddenTokenIsShownInItsMask) {
    using tolv::presentation::HiddenSecret;
    const std::string token = "perm:dXNlcg==.Y2xp.Zm9vYmFyYmF6cXV4";
    const struct {
        std::string in, out;
    } cases[] = {
        {"Authorization: Bearer " + token + "\r\n", "Authorization: Bearer perm...cXV4^M\n"},
        {"token " + token + " is not valid; " + token, "token perm...cXV4 is not valid; perm...cXV4"},
        {"next=perm%3AdXNlcg%3D%3D.Y2xp.Zm9vYmFyYmF6cXV4&x", "next=perm...cXV4&x"},
        {"%70%65%72%6d%3adXNlcg%3d%3D.Y2xp.Zm9vYmFyYmF6cXV4", "perm...cXV4"},
        {"\x1b[31m" + token, "^[[31mperm...cXV4"},
        {"100%" + token + token + "%", "100%perm...cXV4perm...cXV4%"},
        // A part of the token is not the token.
        {"perm:dXNlcg==.Y2xp.Zm9vYmFy", "perm:dXNlcg==.Y2xp.Zm9vYmFy"},
        {"perm%3", "perm%3"},
    };
    {
        HiddenSecret hidden(token);
        for (const auto& c : cases) {
            EXPECT_EQ(visible(c.in), c.out) << c.in;
            std::string cell = c.in;
            tolv::presentation::make_visible(cell);
            EXPECT_EQ(cell, c.out) << c.in;
        }
        const HiddenSecret too_short("perm:x");
        EXPECT_EQ(visible("perm:x and perm:xy"), "perm:x and perm:xy");
    }
    EXPECT_EQ(visible(token), token);
}

}  // namespace

namespace {

// `text` with every `from` written as `to`; with `first_only`, only the first.
std::string with_written(std::string text, std::string_view from, std::string_view to, bool first_only = false) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        if (first_only) break;
    }
    return text;
}

// `text` with every character written by `form`, given the character's code.
std::string each_written(std::string_view text, fmt::format_string<int> form) {
    std::string out;
    for (const char c : text) out += fmt::format(form, static_cast<int>(c));
    return out;
}

// A server that quotes the token in JSON or in an HTML page may escape any of its characters;
// every such echo is the token. An escape that names another character, or is cut short, is not.
TEST(VisibleText, TheHiddenTokenIsMaskedInItsEscapedForms) {
    using tolv::presentation::HiddenSecret;
    const std::string token = "perm:YWRt/aW4=.dG9s+dg==.c2VjcmV0";
    const std::string mask = "perm...cmV0";
    // Each character in turn as it is, percent-encoded, a JSON escape and two HTML references.
    std::string mixed;
    for (std::size_t i = 0; i < token.size(); ++i) {
        static constexpr const char* forms[] = {"{:c}", "%{:02X}", "\\u{:04x}", "&#{};", "&#x{:X};"};
        mixed += fmt::format(fmt::runtime(forms[i % std::size(forms)]), static_cast<int>(token[i]));
    }
    const std::string echoes[] = {
        with_written(token, "=", "\\u003d"),
        with_written(token, "=", "\\u003D"),
        with_written(with_written(token, "=", "\\u003d"), "/", "\\/"),
        with_written(token, "+", "\\u002b"),
        each_written(token, "\\u{:04x}"),
        each_written(token, "\\u{:04X}"),
        with_written(token, "=", "&#61;"),
        with_written(token, "=", "&#061;"),
        with_written(token, "=", "&#0000000000000000061;"),
        with_written(token, "=", "&#x3d;"),
        with_written(token, "=", "&#X3D;"),
        with_written(with_written(token, "=", "&#61;"), "/", "&#47;"),
        each_written(token, "&#x{:x};"),
        each_written(token, "&#{};"),
        with_written(with_written(token, ":", "%3a"), "=", "\\u003d"),
        mixed,
    };
    const std::string near_misses[] = {
        with_written(token, "=", "\\u003e", true),
        with_written(token, "=", "\\u003", true),
        with_written(token, "=", "\\U003d", true),
        with_written(token, "=", "&#61", true),
        with_written(token, "=", "&#x3d", true),
        with_written(token, "=", "&#62;", true),
        with_written(token, "=", "&#;", true),
        with_written(token, "=", "&#x100000000000000003d;", true),
        with_written(token, ".", "\\/", true),
        with_written(token, "/", "\\\\", true),
        each_written(token.substr(0, token.size() - 1), "\\u{:04x}") + "\\u003",
        each_written(token.substr(0, token.size() - 1), "&#x{:x};") + "&#x30",
        with_written(token, "c2VjcmV0", "c2VjcmV1"),
        each_written(with_written(token, "c2VjcmV0", "c2VjcmV1"), "\\u{:04x}"),
    };
    HiddenSecret hidden(token);
    for (const auto& echo : echoes) {
        const std::string body = R"({"error_description":"token )" + echo + R"( is not valid"})";
        const std::string shown = R"({"error_description":"token )" + mask + R"( is not valid"})";
        EXPECT_EQ(visible(body), shown) << echo;
        std::string cell = body;
        tolv::presentation::make_visible(cell);
        EXPECT_EQ(cell, shown) << echo;
    }
    for (const auto& miss : near_misses) {
        const std::string body = "<p>token " + miss + " is not valid</p>";
        EXPECT_EQ(visible(body), body);
    }
}

}  // namespace

namespace {

const std::string kToken = "perm:YWRtaW4=.NDUtMQ==.Xq3vTgPzK8mLdR2sWb9YcHnJ";
const std::string kMask = "perm...cHnJ";
const std::string kRandom = "Xq3vTgPzK8mLdR2sWb9YcHnJ";

// Whether `text` holds any 12 characters in a row of the token.
bool shows_token_piece(std::string_view text) {
    for (std::size_t at = 0; at + 12 <= kToken.size(); ++at)
        if (text.find(std::string_view(kToken).substr(at, 12)) != std::string_view::npos) return true;
    return false;
}

// An echo that writes the token another way than its whole forms, or only part of it, shows
// no 12 letters and digits in a row of its random part; text that shares fewer with it stays.
TEST(VisibleText, NoPieceOfTheTokensRandomPartIsShown) {
    using tolv::presentation::HiddenSecret;
    const std::string random_percent = each_written(kRandom.substr(0, 16), "%{:02X}");
    const struct {
        std::string in, out;
    } cases[] = {
        // Whole echoes in the forms a reader decodes too: named references, percent-encoding
        // applied twice, an escaped escape, HTML references written as HTML.
        {"Bearer perm&colon;YWRtaW4&equals;&period;NDUtMQ&equals;&equals;&period;Xq3vTgPzK8mLdR2sWb9YcHnJ</pre>",
         "Bearer " + kMask + "</pre>"},
        {"t=perm%253AYWRtaW4%253D.NDUtMQ%253D%253D.Xq3vTgPzK8mLdR2sWb9YcHnJ&x", "t=" + kMask + "&x"},
        {R"("perm:YWRtaW4\\u003d.NDUtMQ\\u003d\\u003d.Xq3vTgPzK8mLdR2sWb9YcHnJ")", "\"" + kMask + "\""},
        {"perm:YWRtaW4&amp;#61;.NDUtMQ&amp;#x3d;&amp;#61;.Xq3vTgPzK8mLdR2sWb9YcHnJ", kMask},
        // Cut short, or the random part alone, whatever surrounds it.
        {"token perm:YWRtaW4=.NDUtMQ==.Xq3vTgPzK8mLdR2s is not valid", "token perm:YWRtaW4=.NDUtMQ==." + kMask + " is not valid"},
        {"perm:\xE2\x80\xA6Xq3vTgPzK8mLdR2sWb9", "perm:\xE2\x80\xA6" + kMask},
        {"xXq3vTgPzK8mLdR2y", "x" + kMask + "y"},
        {"a=TgPzK8mLdR2sWb9Y&b=Xq3vTgPzK8mLdR2", "a=" + kMask + "&b=" + kMask},
        // Its letters encoded: once, twice, as JSON escapes.
        {"k=" + random_percent, "k=" + kMask},
        {"k=" + each_written(kRandom.substr(0, 16), "%25{:02x}"), "k=" + kMask},
        {each_written(kRandom.substr(4, 12), "\\u{:04x}"), kMask},
        {"\x1b[31m" + kRandom, "^[[31m" + kMask},
        // Look-alikes stay as they are.
        {"&colon; and &equals; alone", "&colon; and &equals; alone"},
        {"%253D and %2541", "%253D and %2541"},
        {"C:\\users\\new", "C:\\users\\new"},
        {"50% done", "50% done"},
        {"Xq3vT shares five, Xq3vTgPzK8m eleven", "Xq3vT shares five, Xq3vTgPzK8m eleven"},
        {"perm:YWRtaW4=.NDUtMQ==.", "perm:YWRtaW4=.NDUtMQ==."},
    };
    HiddenSecret hidden(kToken);
    for (const auto& c : cases) {
        EXPECT_EQ(visible(c.in), c.out) << c.in;
        std::string cell = c.in;
        tolv::presentation::make_visible(cell);
        EXPECT_EQ(cell, c.out) << c.in;
    }
}

// Text shortened for people is masked before the cut: no cut leaves a piece of the token.
TEST(VisibleText, ACutNeverLeavesTheTokenShowing) {
    using tolv::presentation::compact_text;
    tolv::presentation::HiddenSecret hidden(kToken);
    for (const std::size_t budget : {60u, 180u}) {
        // The token starts at every offset that puts the cut ("..." in the last 3 bytes) into it.
        for (std::size_t at = budget - 3 - kToken.size() + 1; at < budget - 3; ++at) {
            const std::string text = std::string(at - 1, 'w') + " " + kToken + "\" https://yt.example/api";
            const std::string shown = compact_text(text, budget);
            EXPECT_FALSE(shows_token_piece(shown)) << shown;
            EXPECT_LE(shown.size(), budget);
        }
    }
}

}  // namespace
