/*
 * Parses a YouTrack-style search text into a flat, ordered list of QueryTerm values. A "#value"
 * becomes Resolved, Unresolved or Hash. "name: value" becomes an Attribute with a lowercased name.
 * "Board <name>: value" becomes a Board term. Every other word or braced value becomes a Word
 * term. A Scanner keeps the text and a cursor. Plain words wait in `pending` until the parser
 * knows whether the next token turns the last of them into an attribute name.
 * require_known_attributes then checks the attribute names against a caller's predicate.
 */
#include "fake_youtrack/query.hpp"

#include <cctype>

namespace fake_youtrack {

// Each byte is cast to unsigned char before tolower, because a negative char (a byte of 0x80 or
// above) is undefined input to tolower. Bytes outside the locale's letters come back unchanged.
std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

namespace {

bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A view over the query plus a cursor. The text must outlive the scanner, since only a string_view
// is held. `pos` only grows, and it may equal text.size() at the end.
struct Scanner {
    std::string_view text;
    std::size_t pos = 0;

    void skip_blanks() {
        while (pos < text.size() && blank(text[pos])) ++pos;
    }
    bool at_end() const { return pos >= text.size(); }

    // A value: "{...}" or one word (up to a blank).
    std::string value() {
        skip_blanks();
        // A braced value runs to the first '}'. An unterminated "{abc" takes the rest of the text.
        // For "{In Progress} x" this gives "In Progress", with pos left on the blank before "x".
        if (!at_end() && text[pos] == '{') {
            auto close = text.find('}', pos + 1);
            if (close == std::string_view::npos) close = text.size();
            std::string v(text.substr(pos + 1, close - pos - 1));
            // Steps past the closing brace when there is one, and otherwise stops at the end of
            // the text so `pos` never passes text.size().
            pos = close < text.size() ? close + 1 : close;
            return v;
        }
        // A bare value ends at the next blank, so "open state: x" read from "o" gives "open". At
        // the end of the text it gives an empty string.
        std::size_t start = pos;
        while (!at_end() && !blank(text[pos])) ++pos;
        return std::string(text.substr(start, pos - start));
    }

    // A word up to a blank or ":".
    std::string word() {
        // Unlike value(), this stops at ':' too, so in "state:open" the word is "state" and the
        // colon is left for the caller to see.
        std::size_t start = pos;
        while (!at_end() && !blank(text[pos]) && text[pos] != ':') ++pos;
        return std::string(text.substr(start, pos - start));
    }
};

}  // namespace

std::vector<QueryTerm> parse_query(std::string_view text) {
    std::vector<QueryTerm> terms;
    // A word only becomes free text once a later '#', attribute or the end of the query shows it
    // was not part of a board name.
    std::vector<std::string> pending;  // words not yet known to be free text
    // Moves the pending words into `terms` in their original order and empties the list.
    auto flush = [&] {
        for (auto& w : pending) terms.push_back({QueryTerm::Kind::Word, {}, std::move(w)});
        pending.clear();
    };
    Scanner s{text};
    for (;;) {
        s.skip_blanks();
        if (s.at_end()) break;
        // A '#' first flushes pending words so terms keep their text order. "#Unresolved" and
        // "#RESOLVED" match in any case. "#{Won't fix}" gives a Hash term that keeps its own case.
        if (s.text[s.pos] == '#') {
            flush();
            ++s.pos;
            std::string v = s.value();
            std::string l = lower(v);
            if (l == "unresolved") {
                terms.push_back({QueryTerm::Kind::Unresolved, {}, {}});
            } else if (l == "resolved") {
                terms.push_back({QueryTerm::Kind::Resolved, {}, {}});
            } else {
                terms.push_back({QueryTerm::Kind::Hash, {}, std::move(v)});
            }
            continue;
        }
        // A braced value in free text, such as "{login page}", is kept as one pending word with
        // its braces removed.
        if (s.text[s.pos] == '{') {
            pending.push_back(s.value());
            continue;
        }
        // Blanks are skipped before looking for ':', so "state : open" reads the same as "state:
        // open". `after` remembers where the word ended in case no colon follows.
        std::string w = s.word();
        std::size_t after = s.pos;
        s.skip_blanks();
        if (!s.at_end() && s.text[s.pos] == ':') {
            ++s.pos;
            // "Board <name>: {sprint}": the board name may hold blanks, so the attribute name
            // reaches back to the word "Board" (spelled so, as clients write it).
            std::size_t board_at = pending.size();
            // Searches backwards for the last pending word that is exactly "Board"
            // (case-sensitive). If none is found, board_at stays at pending.size().
            for (std::size_t i = pending.size(); i-- > 0;) {
                if (pending[i] == "Board") {
                    board_at = i;
                    break;
                }
            }
            // Example: "Board My Team: {Sprint 3}" leaves pending ["Board", "My"] and w = "Team".
            // The term becomes Board, name "My Team", value "Sprint 3". The board name keeps its
            // case.
            if (board_at < pending.size()) {
                std::string name;
                for (std::size_t i = board_at + 1; i < pending.size(); ++i) name += pending[i] + " ";
                name += w;
                // Dropping "Board" and the name words before the flush keeps them from also
                // appearing as Word terms. Words before "Board" still become Word terms.
                pending.resize(board_at);
                flush();
                terms.push_back({QueryTerm::Kind::Board, name, s.value()});
                continue;
            }
            // Flushing first puts any preceding word, such as "sort", into `terms`, where the
            // check below can find it as the last term.
            flush();
            std::string name = lower(w);
            // "sort by: updated desc, priority" orders the result and ends the query: the
            // fake keeps its own order and ignores the rest.
            if (name == "by" && !terms.empty() && terms.back().kind == QueryTerm::Kind::Word &&
                (lower(terms.back().value) == "sort" || lower(terms.back().value) == "order")) {
                terms.pop_back();
                return terms;
            }
            // The attribute's value may be braced ("state: {In Progress}"). Only the name is
            // lowercased; the value keeps its case.
            terms.push_back({QueryTerm::Kind::Attribute, name, s.value()});
            continue;
        }
        // No colon followed, so the cursor goes back to the end of the word. The blanks are then
        // skipped at the top of the loop.
        s.pos = after;
        if (!w.empty()) pending.push_back(std::move(w));
        else ++s.pos;
    }
    flush();
    return terms;
}

// Throws on the first Attribute whose name the predicate rejects. Word, Hash, Board, Resolved and
// Unresolved terms are never checked.
void require_known_attributes(const std::vector<QueryTerm>& terms, const std::function<bool(const std::string&)>& known) {
    for (const auto& t : terms) {
        if (t.kind == QueryTerm::Kind::Attribute && !known(t.name)) {
            throw QueryError("Unknown search attribute '" + t.name + "' in the query");
        }
    }
}

}  // namespace fake_youtrack
