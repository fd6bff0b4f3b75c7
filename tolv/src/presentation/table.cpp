#include "presentation/table.hpp"

#include <algorithm>
#include <ostream>
#include <sstream>

#include "presentation/text.hpp"

namespace tolv::presentation {
namespace {

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const auto nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

// Length in bytes of the longest prefix of `text` whose display width is at most `width`,
// cut at a character boundary (at least one character, so that wrapping always advances).
std::size_t fit_prefix(const std::string& text, std::size_t width) {
    std::size_t i = 0, best = 0;
    while (i < text.size()) {
        std::size_t next = i + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
        if (display_width(std::string_view(text).substr(0, next)) > width) break;
        best = next;
        i = next;
    }
    if (best == 0 && !text.empty()) {
        best = 1;
        while (best < text.size() && (static_cast<unsigned char>(text[best]) & 0xC0) == 0x80) ++best;
    }
    return best;
}

// Wraps one line to `width` columns, preferring to break at spaces.
std::vector<std::string> wrap(const std::string& line, std::size_t width) {
    std::vector<std::string> out;
    std::string rest = line;
    while (display_width(rest) > width) {
        std::size_t cut = fit_prefix(rest, width);
        const auto space = rest.rfind(' ', cut);
        if (space != std::string::npos && space > 0 && cut < rest.size()) {
            out.push_back(rest.substr(0, space));
            rest = rest.substr(space + 1);
        } else {
            out.push_back(rest.substr(0, cut));
            rest = rest.substr(cut);
        }
    }
    out.push_back(rest);
    return out;
}

std::string pad(const std::string& text, std::size_t width) {
    const std::size_t w = display_width(text);
    return text + std::string(width > w ? width - w : 0, ' ');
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
            for (const auto& line : split_lines(row[c])) widths[c] = std::max(widths[c], display_width(line));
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
    auto row_lines = [&](const std::vector<std::string>& row) {
        std::vector<std::vector<std::string>> cells(columns);
        std::size_t height = 1;
        for (std::size_t c = 0; c < columns; ++c) {
            const std::string text = c < row.size() ? row[c] : std::string();
            for (const auto& line : split_lines(text))
                for (auto& piece : wrap(line, std::max<std::size_t>(widths[c], 1))) cells[c].push_back(std::move(piece));
            height = std::max(height, cells[c].size());
        }
        std::string out;
        for (std::size_t h = 0; h < height; ++h) {
            out += "|";
            for (std::size_t c = 0; c < columns; ++c) {
                out += " " + pad(h < cells[c].size() ? cells[c][h] : std::string(), widths[c]) + " |";
            }
            out += "\n";
        }
        return out;
    };

    stream << border('+', '-', '+', '+') << row_lines(header_) << border('+', '=', '=', '+');
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        if (r > 0) stream << border('|', '-', '+', '|');
        stream << row_lines(rows_[r]);
    }
    std::string bottom = border('+', '-', '+', '+');
    bottom.pop_back();
    stream << bottom;
}

}  // namespace tolv::presentation
