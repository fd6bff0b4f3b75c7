/*
 * Decodes the parts of a request target. split_path and parse_query_string first cut the raw text
 * at its separators and only then run percent_decode on each piece. Because of that order, an
 * escaped separator such as %2F in a path segment or %26 in a query value stays inside its piece
 * instead of splitting it.
 */
#include "http.hpp"

namespace fake_youtrack::detail {

namespace {
// Returns the value of one hex digit in either letter case, or -1 so that callers can reject a
// malformed escape.
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string percent_decode(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // An escape is taken only when two hex digits follow the '%'. Otherwise the '%' is copied
        // unchanged, so "%G1" and a trailing "%4" pass through as written.
        if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            // The two digits form one byte, high digit first: "%2F" gives 2*16+15 = 47, which is
            // '/'.
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else if (c == '+' && plus_is_space) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> split_path(std::string_view raw_path) {
    std::vector<std::string> out;
    if (raw_path.empty()) return out;
    // A leading slash is dropped, and "/" alone yields no segments. Empty segments are kept: "/a/"
    // gives {"a", ""}.
    std::size_t start = raw_path.front() == '/' ? 1 : 0;
    if (start == raw_path.size()) return out;
    for (;;) {
        auto slash = raw_path.find('/', start);
        // When no slash is left, slash is npos and the length npos - start runs past the end, so
        // substr takes the rest of the path as the last segment.
        out.push_back(percent_decode(raw_path.substr(start, slash - start), false));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> parse_query_string(std::string_view raw_query) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    // The <= lets an empty query pass once; its empty item is then skipped. Empty items between
    // "&&" are skipped the same way.
    while (start <= raw_query.size()) {
        auto amp = raw_query.find('&', start);
        auto item = raw_query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        if (!item.empty()) {
            auto eq = item.find('=');
            if (eq == std::string_view::npos) {
                // A key without '=' gets an empty value, so "a&b=1" gives {"a",""} and {"b","1"}.
                out.emplace_back(percent_decode(item, true), std::string());
            } else {
                out.emplace_back(percent_decode(item.substr(0, eq), true), percent_decode(item.substr(eq + 1), true));
            }
        }
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return out;
}

}  // namespace fake_youtrack::detail
