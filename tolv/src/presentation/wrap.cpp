#include "presentation/wrap.hpp"

#include <algorithm>

#include "presentation/text.hpp"

namespace tolv::presentation {
namespace {

// Bytes of the character that starts at text[i] (a lead byte and its continuation bytes).
std::size_t char_length(std::string_view text, std::size_t i) {
    std::size_t next = i + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    return next - i;
}

struct Fit {
    std::size_t bytes;  // the longest prefix of at most `width` columns (at least one character)
    bool whole;         // the whole text fits
};

// Measures character by character, so that a line costs time in proportion to what is cut
// from it: a server's megabyte-long summary must not take minutes to wrap.
Fit fit_prefix(std::string_view text, std::size_t width) {
    std::size_t i = 0, used = 0;
    while (i < text.size()) {
        const std::size_t n = char_length(text, i);
        const std::size_t w = display_width(text.substr(i, n));
        if (used + w > width) break;
        used += w;
        i += n;
    }
    if (i == text.size()) return {i, true};
    return {i == 0 ? char_length(text, 0) : i, false};
}

}  // namespace

std::size_t words_width(std::string_view text) {
    // The no-break space is a control byte, which display_width does not count.
    return display_width(text) + static_cast<std::size_t>(std::count(text.begin(), text.end(), kNoBreakSpace));
}

void wrap_cut(std::string_view line, std::size_t width, std::vector<std::string_view>& out) {
    std::string_view rest = line;
    for (Fit fit = fit_prefix(rest, width); !fit.whole; fit = fit_prefix(rest, width)) {
        const std::size_t cut = fit.bytes;
        const auto space = rest.rfind(' ', cut);
        if (space != std::string_view::npos && space > 0 && cut < rest.size()) {
            out.push_back(rest.substr(0, space));
            rest.remove_prefix(space + 1);
        } else {
            out.push_back(rest.substr(0, cut));
            rest.remove_prefix(cut);
        }
    }
    out.push_back(rest);
}

std::vector<std::string> wrap_words(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t nl = text.find('\n', start);
        std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (words_width(para) <= width) {
            // Fits: kept as written, inner alignment included.
            lines.emplace_back(para);
        } else {
            std::string line;
            std::size_t line_width = 0;
            std::size_t i = 0;
            bool any = false;
            while (i < para.size()) {
                std::size_t j = para.find(' ', i);
                std::string_view word = para.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
                i = j == std::string_view::npos ? para.size() : j + 1;
                if (word.empty()) continue;
                const std::size_t w = words_width(word);
                if (!line.empty() && line_width + 1 + w > width) {
                    lines.push_back(std::move(line));
                    line.clear();
                    line_width = 0;
                }
                if (!line.empty()) {
                    line += ' ';
                    ++line_width;
                }
                line += word;
                line_width += w;
                any = true;
            }
            // A paragraph of nothing but spaces leaves no line.
            if (any) lines.push_back(std::move(line));
        }
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    for (std::string& line : lines) std::replace(line.begin(), line.end(), kNoBreakSpace, ' ');
    return lines;
}

void append_padded(std::string& line, std::string_view text, std::size_t width) {
    const std::size_t w = display_width(text);
    line += text;
    if (width > w) line.append(width - w, ' ');
}

std::string padded_column(std::string_view text, std::size_t width) {
    std::string shown(text);
    make_column_text(shown);
    // A padded column is one line: a line break in it would start the columns after it again at
    // the left edge, so it is shown as a space, as a tab is.
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    std::string column;
    append_padded(column, shown, width);
    return column;
}

}  // namespace tolv::presentation
