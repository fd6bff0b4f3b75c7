#include "presentation/table.hpp"

#include <algorithm>
#include <ostream>
#include <sstream>

#include "presentation/text.hpp"

namespace tolv::presentation {
namespace {

// Calls `each(line)` for every line of `text` (a "\r" before the "\n" is not part of a line).
template <class Each>
void for_each_line(std::string_view text, Each&& each) {
    for (;;) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        each(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
}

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

// Wraps one line to `width` columns, preferring to break at spaces; the pieces are views of `line`.
void wrap(std::string_view line, std::size_t width, std::vector<std::string_view>& out) {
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

// Appends `text` and the spaces that make it `width` columns wide.
void append_padded(std::string& line, std::string_view text, std::size_t width) {
    const std::size_t w = display_width(text);
    line += text;
    if (width > w) line.append(width - w, ' ');
}

}  // namespace

Table::Table(std::vector<std::string> header) : header_(std::move(header)) {
    for (auto& cell : header_) make_visible(cell);
}

void Table::add_row(std::vector<std::string> row) {
    for (auto& cell : row) make_visible(cell);
    rows_.push_back(std::move(row));
}

std::string Table::render(std::optional<std::size_t> terminal_width) const {
    std::ostringstream out;
    write(out, terminal_width);
    return out.str();
}

void Table::write(std::ostream& stream, std::optional<std::size_t> terminal_width) const {
    const std::size_t columns = header_.size();
    std::vector<std::size_t> widths(columns, 0);
    auto measure = [&](const std::vector<std::string>& row) {
        for (std::size_t c = 0; c < columns && c < row.size(); ++c)
            for_each_line(row[c], [&](std::string_view line) { widths[c] = std::max(widths[c], display_width(line)); });
    };
    measure(header_);
    for (const auto& row : rows_) measure(row);

    if (terminal_width && columns > 0) {
        // Every column costs its content, two spaces of padding and one border.
        const std::size_t overhead = 3 * columns + 1;
        const std::size_t available = *terminal_width > overhead ? *terminal_width - overhead : columns;
        std::size_t total = 0;
        for (auto w : widths) total += w;
        // Shrink the widest column that can still give way, one step at a time; no column goes
        // below its header's width (up to 12) or 3. A column at that floor leaves the others
        // to shrink; when all are there the table stays wider than the terminal.
        std::vector<std::size_t> floors(columns);
        for (std::size_t c = 0; c < columns; ++c)
            floors[c] = std::max<std::size_t>(3, std::min<std::size_t>(display_width(header_[c]), 12));
        while (total > available) {
            std::optional<std::size_t> widest;
            for (std::size_t c = 0; c < columns; ++c)
                if (widths[c] > floors[c] && (!widest || widths[c] > widths[*widest])) widest = c;
            if (!widest) break;
            --widths[*widest];
            --total;
        }
    }

    auto border = [&](char left, char fill, char middle, char right) {
        std::string line(1, left);
        for (std::size_t c = 0; c < columns; ++c) {
            line += std::string(widths[c] + 2, fill);
            line += c + 1 < columns ? middle : right;
        }
        return line + "\n";
    };
    // One row, line by line; the cells' pieces are views of the cells themselves.
    std::vector<std::vector<std::string_view>> cells(columns);
    std::string text_line;
    auto write_row = [&](const std::vector<std::string>& row) {
        std::size_t height = 1;
        for (std::size_t c = 0; c < columns; ++c) {
            cells[c].clear();
            const std::string_view text = c < row.size() ? std::string_view(row[c]) : std::string_view();
            for_each_line(text, [&](std::string_view line) { wrap(line, std::max<std::size_t>(widths[c], 1), cells[c]); });
            height = std::max(height, cells[c].size());
        }
        // Each line is put together in one buffer and written at once.
        for (std::size_t h = 0; h < height; ++h) {
            text_line.assign(1, '|');
            for (std::size_t c = 0; c < columns; ++c) {
                text_line += ' ';
                append_padded(text_line, h < cells[c].size() ? cells[c][h] : std::string_view(), widths[c]);
                text_line += " |";
            }
            text_line += '\n';
            stream.write(text_line.data(), static_cast<std::streamsize>(text_line.size()));
        }
    };

    stream << border('+', '-', '+', '+');
    write_row(header_);
    stream << border('+', '=', '=', '+');
    const std::string separator = border('|', '-', '+', '|');
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        if (r > 0) stream << separator;
        write_row(rows_[r]);
    }
    std::string bottom = border('+', '-', '+', '+');
    bottom.pop_back();
    stream << bottom;
}

}  // namespace tolv::presentation
