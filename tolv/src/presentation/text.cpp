#include "presentation/text.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <utf8proc.h>

#include "youtrack_client/text.hpp"
#include "youtrack_config/secret_string.hpp"

namespace tolv::presentation {
namespace {

// Decodes one character at s[i] and advances i; a byte that starts no valid UTF-8 sequence
// counts as one character of its own.
std::uint32_t next_code_point(std::string_view s, std::size_t& i) {
    if (auto cp = youtrack_client::decode_utf8(s.substr(i))) {
        i += cp->length;
        return cp->value;
    }
    return static_cast<unsigned char>(s[i++]);
}

// The invisible characters that reorder or break the text around them: the Arabic letter mark
// (U+061C), the left-to-right and right-to-left marks (U+200E, U+200F), the line and paragraph
// separators (U+2028, U+2029), the bidirectional embeddings and overrides (U+202A..U+202E) and
// isolates (U+2066..U+2069). Any of them could make a name show an extension it does not have,
// or a line end where it does not.
bool is_format_control(char32_t cp) {
    return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x2028 && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

// The length of the character at s[i] when it must be shown visibly, or 0.
std::size_t control_length(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) return 1;
    // Only these lead bytes start a character shown visibly: C2 (the C1 controls), D8 (U+061C)
    // and E2 (U+2000..U+2FFF); every other byte is passed on without decoding.
    if (c != 0xC2 && c != 0xD8 && c != 0xE2) return 0;
    const auto cp = youtrack_client::decode_utf8(s.substr(i, 3));
    if (!cp) return 0;
    return (cp->value >= 0x80 && cp->value <= 0x9F) || is_format_control(cp->value) ? cp->length : 0;
}

std::size_t first_control(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && control_length(text, i) == 0) ++i;
    return i;
}

constexpr std::size_t kShortestHiddenSecret = 8;

// A run of this many letters and digits of a secret is a piece of it that no text may show.
constexpr std::size_t kPiece = 12;

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

struct Span {
    std::size_t begin, end;
};

// A secret hidden now, with the id of the HiddenSecret that holds it, and its runs of at least
// kPiece ASCII letters and digits (the random part of a token, its longer base64 parts).
struct Hidden {
    std::size_t id;
    youtrack_config::SecretString secret;
    std::vector<Span> long_runs;
};

std::vector<Span> long_runs(std::string_view secret) {
    std::vector<Span> runs;
    for (std::size_t i = 0; i < secret.size();) {
        if (!is_ascii_alnum(secret[i])) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        while (i < secret.size() && is_ascii_alnum(secret[i])) ++i;
        if (i - begin >= kPiece) runs.push_back({begin, i});
    }
    return runs;
}

// The secrets hidden now. Output for people is made on the main thread, but a log line may come
// from elsewhere: the list is locked.
struct HiddenSecrets {
    std::mutex mutex;
    std::vector<Hidden> list;
    std::size_t next_id = 0;
    std::atomic<bool> any{false};  // spares the lock while nothing is hidden
};

HiddenSecrets& hidden_secrets() {
    static HiddenSecrets secrets;
    return secrets;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Where the digits (of `base`, 10 or 16) from text[at] end, with their value; npos when there
// are none or when the value passes 0x7F. A token is ASCII, so nothing larger can stand for one
// of its bytes, and the value never grows past it however many leading zeros come first.
std::size_t ascii_digits_end(std::string_view text, std::size_t at, int base, int& value) {
    const std::size_t start = at;
    value = 0;
    for (; at < text.size(); ++at) {
        const int digit = base == 16 ? hex_value(text[at]) : text[at] >= '0' && text[at] <= '9' ? text[at] - '0' : -1;
        if (digit < 0) break;
        value = value * base + digit;
        if (value > 0x7F) return std::string_view::npos;
    }
    return at > start ? at : std::string_view::npos;
}

// HTML's named references for ASCII punctuation: some page writers put every mark this way.
struct NamedReference {
    std::string_view name;
    char value;
};
constexpr NamedReference kNamedReferences[] = {
    {"excl", '!'},   {"quot", '"'},   {"QUOT", '"'},     {"num", '#'},      {"dollar", '$'},  {"percnt", '%'},
    {"amp", '&'},    {"AMP", '&'},    {"apos", '\''},    {"lpar", '('},     {"rpar", ')'},    {"ast", '*'},
    {"midast", '*'}, {"plus", '+'},   {"comma", ','},    {"period", '.'},   {"sol", '/'},     {"colon", ':'},
    {"semi", ';'},   {"lt", '<'},     {"LT", '<'},       {"equals", '='},   {"gt", '>'},      {"GT", '>'},
    {"quest", '?'},  {"commat", '@'}, {"lsqb", '['},     {"lbrack", '['},   {"bsol", '\\'},   {"rsqb", ']'},
    {"rbrack", ']'}, {"Hat", '^'},    {"lowbar", '_'},   {"UnderBar", '_'}, {"grave", '`'},   {"lcub", '{'},
    {"lbrace", '{'}, {"verbar", '|'}, {"vert", '|'},     {"rcub", '}'},     {"rbrace", '}'},  {"Tab", '\t'},
    {"NewLine", '\n'},
};

// One character in an encoded form: its byte, and where the form ends in the text.
struct Form {
    char value;
    std::size_t end;
};

// The form that `lead` starts, decoded once, when text[at] on is the rest of it:
//   '%': two hex digits, as URLs carry any byte ("%3D", "%3d");
//   '\': a JSON escape, "u" and four hex digits ("\u003d"), "/" or "\";
//   '&': an HTML character reference, "#61;" (leading zeros too), "#x3d;" or "#X3D;", or a name
//        of ASCII punctuation ("&colon;", "&equals;").
// The JSON and HTML forms name code points, which are the bytes themselves only below 0x80.
std::optional<Form> form_after(char lead, std::string_view text, std::size_t at) {
    const std::string_view rest = text.substr(std::min(at, text.size()));
    switch (lead) {
        case '%': {
            if (rest.size() < 2) return std::nullopt;
            const int high = hex_value(rest[0]), low = hex_value(rest[1]);
            if (high < 0 || low < 0) return std::nullopt;
            return Form{static_cast<char>(high * 16 + low), at + 2};
        }
        case '\\': {
            if (rest.empty()) return std::nullopt;
            if (rest[0] == '/' || rest[0] == '\\') return Form{rest[0], at + 1};
            if (rest[0] != 'u' || rest.size() < 5) return std::nullopt;
            int value = 0;
            for (std::size_t i = 1; i < 5; ++i) {
                const int digit = hex_value(rest[i]);
                if (digit < 0) return std::nullopt;
                value = value * 16 + digit;
            }
            if (value >= 0x80) return std::nullopt;
            return Form{static_cast<char>(value), at + 5};
        }
        case '&': {
            if (rest.size() >= 3 && rest[0] == '#') {
                const bool hex = rest[1] == 'x' || rest[1] == 'X';
                int value = 0;
                const std::size_t digits_end = ascii_digits_end(text, at + (hex ? 2 : 1), hex ? 16 : 10, value);
                if (digits_end >= text.size() || text[digits_end] != ';') return std::nullopt;
                return Form{static_cast<char>(value), digits_end + 1};
            }
            for (const auto& reference : kNamedReferences)
                if (rest.size() > reference.name.size() && rest.starts_with(reference.name) &&
                    rest[reference.name.size()] == ';')
                    return Form{reference.value, at + reference.name.size() + 1};
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

// The character written at text[at] in an encoded form, decoded as a reader would, once or, where
// the first decoding gives the start of another form, twice: "%3D", "\u003d", "&#61;" and
// "&equals;", but also "%253D" (percent-encoded twice), "\\u003d" (an escaped escape) and
// "&amp;#61;" are all "="; nothing when no form starts there.
std::optional<Form> decoded_form(std::string_view text, std::size_t at) {
    const char lead = text[at];
    if (lead != '%' && lead != '\\' && lead != '&') return std::nullopt;
    const auto once = form_after(lead, text, at + 1);
    if (!once) return std::nullopt;
    if (once->value == '%' || once->value == '\\' || once->value == '&')
        if (const auto twice = form_after(once->value, text, once->end)) return twice;
    return once;
}

// Where `secret` ends when it starts at text[at], each of its bytes as it is or in an encoded
// form, the forms mixed as they come; npos when it does not start there. (A byte of the secret
// that itself starts an encoded form is taken as it is first; real tokens hold none.)
std::size_t secret_end(std::string_view text, std::size_t at, std::string_view secret) {
    for (const char wanted : secret) {
        if (at >= text.size()) return std::string_view::npos;
        if (text[at] == wanted) {
            ++at;
            continue;
        }
        const auto form = decoded_form(text, at);
        if (!form || form->value != wanted) return std::string_view::npos;
        at = form->end;
    }
    return at;
}

// The text with every whole echo of `secret` replaced by its mask; nothing when it holds none.
// `encoded` tells whether the text holds the start of any encoded form.
std::optional<std::string> without_whole_secret(std::string_view source, std::string_view secret, bool& encoded) {
    std::string masked;
    std::size_t copied = 0;
    bool found = false;
    // The secret starts with its first byte, or with the "%", "\" or "&" of an encoded form
    // (see form_after): each looked for by a byte search of its own, which costs next to
    // nothing on the many texts that hold none of them, and taken up again only once passed.
    const std::array<char, 4> starts{secret[0], '%', '\\', '&'};
    std::array<std::size_t, starts.size()> next_start{};
    for (std::size_t k = 0; k < starts.size(); ++k) next_start[k] = source.find(starts[k]);
    encoded = std::any_of(next_start.begin() + 1, next_start.end(), [](std::size_t at) { return at != std::string_view::npos; });
    while (true) {
        const std::size_t at = *std::min_element(next_start.begin(), next_start.end());
        if (at == std::string_view::npos) break;
        std::size_t next = at + 1;
        if (const std::size_t end = secret_end(source, at, secret); end != std::string_view::npos) {
            masked.append(source.substr(copied, at - copied));
            masked += masked_token(secret);
            copied = next = end;
            found = true;
        }
        for (std::size_t k = 0; k < starts.size(); ++k)
            if (next_start[k] < next) next_start[k] = source.find(starts[k], next);
    }
    if (!found) return std::nullopt;
    masked.append(source.substr(copied));
    return masked;
}

// The spans of `chars` that hold kPiece or more characters in a row of one of the secret's long
// runs, whatever surrounds them, in order and joined where they touch.
std::vector<Span> run_pieces(std::string_view chars, const Hidden& hidden) {
    std::vector<Span> pieces;
    const std::string_view secret = hidden.secret.expose();
    std::size_t in_run = 0;  // letters and digits in a row up to chars[i]
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (!is_ascii_alnum(chars[i])) {
            in_run = 0;
            continue;
        }
        if (++in_run < kPiece) continue;
        const std::size_t begin = i + 1 - kPiece;
        const std::string_view window = chars.substr(begin, kPiece);
        const bool piece = std::any_of(hidden.long_runs.begin(), hidden.long_runs.end(), [&](const Span& run) {
            return secret.substr(run.begin, run.end - run.begin).find(window) != std::string_view::npos;
        });
        if (!piece) continue;
        if (!pieces.empty() && begin <= pieces.back().end) pieces.back().end = i + 1;
        else pieces.push_back({begin, i + 1});
    }
    return pieces;
}

// The text with every piece of the secret's long runs in it replaced by the secret's mask, also
// where the piece's characters are encoded (see decoded_form); nothing when it holds none.
std::optional<std::string> without_pieces(std::string_view text, const Hidden& hidden, bool encoded) {
    // Most cells are shorter than a piece, which takes a byte at least for each character.
    if (text.size() < kPiece) return std::nullopt;
    std::vector<Span> pieces;
    if (!encoded) {
        pieces = run_pieces(text, hidden);
    } else {
        // The text as a reader may decode it, with where each character's form starts in it.
        std::string chars;
        std::vector<std::size_t> starts;
        for (std::size_t at = 0; at < text.size();) {
            starts.push_back(at);
            if (const auto form = decoded_form(text, at)) {
                chars.push_back(form->value);
                at = form->end;
            } else {
                chars.push_back(text[at++]);
            }
        }
        starts.push_back(text.size());
        pieces = run_pieces(chars, hidden);
        for (auto& piece : pieces) piece = {starts[piece.begin], starts[piece.end]};
        youtrack_config::wipe_string(chars);
    }
    if (pieces.empty()) return std::nullopt;
    const std::string mask = masked_token(hidden.secret.expose());
    std::string out;
    std::size_t copied = 0;
    for (const auto& piece : pieces) {
        out.append(text.substr(copied, piece.begin - copied));
        out += mask;
        copied = piece.end;
    }
    out.append(text.substr(copied));
    return out;
}

// The text with every hidden secret in it replaced by its mask: each whole echo of it, then
// each piece of its long runs; nothing when it holds none.
std::optional<std::string> without_secrets(std::string_view text) {
    auto& secrets = hidden_secrets();
    if (!secrets.any.load(std::memory_order_acquire)) return std::nullopt;
    std::lock_guard lock(secrets.mutex);
    std::optional<std::string> out;
    for (const auto& hidden : secrets.list) {
        bool encoded = false;
        if (auto masked = without_whole_secret(out ? std::string_view(*out) : text, hidden.secret.expose(), encoded))
            out = std::move(masked);
        if (hidden.long_runs.empty()) continue;
        // A mask may join the text beside it into a new piece: looked for again, a few times at
        // most (a real token's mask joins into none).
        for (int round = 0; round < 4; ++round) {
            auto masked = without_pieces(out ? std::string_view(*out) : text, hidden, encoded);
            if (!masked) break;
            out = std::move(masked);
        }
    }
    return out;
}

}  // namespace

std::string masked_token(std::string_view token) {
    // Characters, not bytes: a mask must never cut a character in two.
    const std::string text = youtrack_client::utf8_lossy(token);
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size();) {
        starts.push_back(i);
        const auto cp = youtrack_client::decode_utf8(std::string_view(text).substr(i));
        i += cp ? cp->length : 1;
    }
    if (starts.empty()) return "";
    if (starts.size() <= 8) return "...";
    return text.substr(0, starts[4]) + "..." + text.substr(starts[starts.size() - 4]);
}

HiddenSecret::HiddenSecret(std::string_view secret) {
    auto& secrets = hidden_secrets();
    std::lock_guard lock(secrets.mutex);
    id_ = secrets.next_id++;
    if (secret.size() < kShortestHiddenSecret) return;
    secrets.list.push_back({id_, youtrack_config::SecretString(secret), long_runs(secret)});
    secrets.any.store(true, std::memory_order_release);
}

HiddenSecret::~HiddenSecret() {
    auto& secrets = hidden_secrets();
    std::lock_guard lock(secrets.mutex);
    std::erase_if(secrets.list, [&](const Hidden& entry) { return entry.id == id_; });
    secrets.any.store(!secrets.list.empty(), std::memory_order_release);
}

bool needs_visible_form(std::string_view text) { return first_control(text) < text.size(); }

void make_visible(std::string& text) {
    if (first_control(text) < text.size()) {
        text = visible(text);
    } else if (auto masked = without_secrets(text)) {
        text = std::move(*masked);
    }
}

void make_column_text(std::string& text) {
    // A CR before an LF belongs to the line break (text sent from Windows keeps it), so it is
    // not a character to show; a CR anywhere else still is.
    if (text.find("\r\n") != std::string::npos) {
        std::string joined;
        joined.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) joined.push_back(text[i]);
        text = std::move(joined);
    }
    make_visible(text);
    std::replace(text.begin(), text.end(), '\t', ' ');
}

std::string visible(std::string_view given) {
    const std::optional<std::string> masked = without_secrets(given);
    const std::string_view text = masked ? std::string_view(*masked) : given;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = control_length(text, i);
        if (n == 0) {
            out.push_back(text[i++]);
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (n == 1) {
            out.push_back('^');
            out.push_back(c == 0x7F ? '?' : static_cast<char>(c + 0x40));
        } else if (c == 0xC2) {
            // U+0080..U+009F: ESC followed by the 7-bit form, shown as "^[" and that character.
            out += "^[";
            out.push_back(static_cast<char>(static_cast<unsigned char>(text[i + 1]) - 0x40));
        } else {
            // Shown by its code point: "<U+202E>".
            const auto cp = static_cast<unsigned>(youtrack_client::decode_utf8(text.substr(i, n))->value);
            static constexpr char hex[] = "0123456789ABCDEF";
            out += "<U+";
            for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(cp >> shift) & 0xFu]);
            out += '>';
        }
        i += n;
    }
    return out;
}

std::string compact_text(std::string_view given, std::size_t max) {
    // Masked before it is cut: a cut could leave a token showing all but its last characters.
    const std::optional<std::string> masked = without_secrets(given);
    const std::string_view text = masked ? std::string_view(*masked) : given;
    std::string joined;
    joined.reserve(text.size());
    std::size_t i = 0;
    bool pending_space = false;
    while (i < text.size()) {
        const std::size_t start = i;
        const std::uint32_t cp = next_code_point(text, i);
        if (youtrack_client::is_unicode_whitespace(cp)) {
            pending_space = !joined.empty();
            continue;
        }
        if (pending_space) joined.push_back(' ');
        pending_space = false;
        joined.append(text.substr(start, i - start));
    }
    if (joined.size() <= max) return joined;

    std::string out;
    out.reserve(max);
    i = 0;
    if (max >= 4) {
        const std::size_t budget = max - 3;
        while (i < joined.size()) {
            std::size_t next = i;
            next_code_point(joined, next);
            if (next > budget) break;
            i = next;
        }
        out.append(joined.substr(0, i));
        out.append("...");
    } else {
        for (std::size_t n = 0; n < max && i < joined.size(); ++n) next_code_point(joined, i);
        out.append(joined.substr(0, i));
    }
    return out;
}

std::size_t display_width(std::string_view text) {
    // Most cells are printable ASCII: one column a byte.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) return text.size();
    std::size_t width = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // Each character as Unicode's data has it: wide and fullwidth characters (emoji shown
        // as pictures among them) take two columns, combining marks, format and control
        // characters none. A byte that starts no valid UTF-8 sequence stands for the character
        // of its value.
        const int columns = utf8proc_charwidth(static_cast<utf8proc_int32_t>(next_code_point(text, i)));
        width += static_cast<std::size_t>(std::max(columns, 0));
    }
    return width;
}

}  // namespace tolv::presentation
