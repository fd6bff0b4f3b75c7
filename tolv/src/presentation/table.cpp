#include "presentation/table.hpp"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string_view>

#include "presentation/text.hpp"
#include "presentation/wrap.hpp"

namespace tolv::presentation {
namespace {

// The widest run of text between spaces (or line ends), in terminal columns: the narrowest a
// column can be without `wrap_cut` cutting into a word of this text.
std::size_t longest_word(std::string_view text) {
    std::size_t longest = 0;
    for_each_line(text, [&](std::string_view line) {
        for (std::size_t start = 0; start <= line.size();) {
            const auto space = std::min(line.find(' ', start), line.size());
            longest = std::max(longest, display_width(line.substr(start, space - start)));
            start = space + 1;
        }
    });
    return longest;
}

}  // namespace

Table::Table(std::vector<std::string> header) : header_(std::move(header)) {
    for (auto& cell : header_) make_column_text(cell);
}

void Table::add_row(std::vector<std::string> row) {
    for (auto& cell : row) make_column_text(cell);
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
        // Shrink the widest column that can still give way, one step at a time. A column goes
        // down to its header's longest word (at most 12, at least 3): its header then wraps at
        // its spaces like any cell, and no header word is cut unless it is longer than 12. A
        // column at that floor leaves the others to shrink; when all are there the table stays
        // wider than the terminal.
        std::vector<std::size_t> floors(columns);
        for (std::size_t c = 0; c < columns; ++c)
            floors[c] = std::max<std::size_t>(3, std::min<std::size_t>(longest_word(header_[c]), 12));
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
            for_each_line(text, [&](std::string_view line) { wrap_cut(line, std::max<std::size_t>(widths[c], 1), cells[c]); });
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
