#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tolv::presentation {

// One line of at most `max` bytes: words joined by single spaces, cut at a whole character and
// ended with "..." when too long (no marker for budgets of 3 or less). Hidden secrets are
// masked (see `visible`) before the cut, which may then cut the mask but never the secret.
std::string compact_text(std::string_view text, std::size_t max);

// Text from the service or from files, made safe to print for people. Every secret hidden at
// the time (see HiddenSecret) is shown in its mask (`masked_token`), also where any of its
// characters are encoded as a server or a gateway may echo them, the forms mixed as they come:
// percent-encoded ("perm%3Aabc", either hex case), JSON escapes ("\u003d", either hex case, and
// "\/" for "/"), HTML character references ("&#61;", "&#061;", "&#x3d;", "&#X3D;", "&equals;"),
// and any of these encoded once more ("%253D", "\\u003d", "&amp;#61;"). Besides, no piece of 12
// or more letters and digits in a row of a run of the secret's letters and digits (its random
// part, its longer base64 parts) is shown, as it is or encoded, whatever surrounds it: an echo
// cut short or with only its punctuation written another way. Each such piece is shown as the
// secret's mask. Anything else, a near-miss of the secret too, is left as it is. Then the C0
// controls other than tab and newline, and DEL, in caret form ("^[" for ESC, "^M" for CR, "^?"
// for DEL); C1 controls U+0080 to U+009F as "^[" and their 7-bit form (U+009B gives "^[["); the
// invisible characters that reorder or break text (the bidirectional controls U+202A to U+202E
// and U+2066 to U+2069, the marks U+200E, U+200F and U+061C, the separators U+2028 and U+2029)
// by their code point ("<U+202E>"). A terminal then shows what the text holds instead of
// obeying it. JSON output and written files keep the text.
std::string visible(std::string_view text);
// The same, in place; allocates only when something changes.
void make_visible(std::string& text);
// Text aligned in a column (a table cell, a padded field), made as it is shown: a CR before an
// LF taken as part of the line break, visible, and each tab shown as one space, since the
// columns a tab takes depend on where the terminal meets it.
void make_column_text(std::string& text);
// Whether the text holds a character that `visible` shows in another form (hidden secrets
// aside: a name that holds one is still the name it is).
bool needs_visible_form(std::string_view text);

// The token as it may be shown: "abcd...wxyz" for more than 8 characters, "..." for 1 to 8,
// "" for none.
std::string masked_token(std::string_view token);

// While it lives, `visible` never shows this secret (the token in use), whatever text it is
// quoted in: an error page that lists the request's headers, an error that names the token.
// A secret shorter than 8 bytes is not looked for: no real token is that short, and it would
// hide ordinary words.
class HiddenSecret {
public:
    explicit HiddenSecret(std::string_view secret);
    ~HiddenSecret();
    HiddenSecret(const HiddenSecret&) = delete;
    HiddenSecret& operator=(const HiddenSecret&) = delete;

private:
    std::size_t id_;
};

// Display width of UTF-8 text in terminal columns: the sum of its characters' widths as
// Unicode's data gives them (utf8proc): 2 for wide and fullwidth characters, emoji shown as
// pictures among them; 0 for combining marks and format and control characters; 1 otherwise.
// Sequences count character by character: a skin-tone modifier adds 2, a flag is 2 (two regional
// indicators of 1), U+200D and U+FE0F add nothing.
std::size_t display_width(std::string_view text);

}  // namespace tolv::presentation
