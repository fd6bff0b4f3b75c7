#pragma once
// The one table renderer of tolv: full ASCII borders, a header row, one space of padding.
//
//   +------------+-----+
//   | BOARD NAME | ID  |
//   +==================+
//   | Main       | 1-2 |
//   |------------+-----|
//   | Ops        | 1-7 |
//   +------------+-----+
//
// With a terminal width the widest columns shrink and their cells wrap to fit, the header
// row's as well: a column may narrow to its header's longest word (up to 12 columns, at least
// 3), and the header then wraps at its spaces. A terminal narrower than every column at that
// floor gets the table at its floor, wider than the terminal. Without a terminal width every
// column takes its natural width.
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace tolv::presentation {

class Table {
public:
    // Every cell is shown with its control characters made visible and its tabs as spaces (see
    // `make_column_text`).
    explicit Table(std::vector<std::string> header);
    void add_row(std::vector<std::string> row);
    std::size_t row_count() const { return rows_.size(); }

    // The table without a final newline.
    std::string render(std::optional<std::size_t> terminal_width = std::nullopt) const;
    // The same, written line by line (a long listing is never held as one text).
    void write(std::ostream& out, std::optional<std::size_t> terminal_width = std::nullopt) const;

private:
    std::vector<std::string> header_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace tolv::presentation
