// Fuzzes the text shown to people: whatever the service sends, what reaches the terminal holds
// no control character a terminal would obey, nor the token in use (raw, or with every
// character in one of the encoded forms a server may echo it in), and tables stay rectangular.
// No 12 letters and digits in a row of the token's long run show either, whatever surrounds them.
// The first byte picks a terminal width (0: none); the rest is split at NUL bytes into the
// cells of a three-column table. Cells are made valid UTF-8 first, as every text from the
// service is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "presentation/table.hpp"
#include "presentation/text.hpp"
#include "youtrack_client/text.hpp"

namespace presentation = tolv::presentation;

namespace {

// What a terminal would act on: C0 controls but tab and newline, DEL, C1 controls, and the
// invisible characters that reorder or break a line (U+061C, U+200E, U+200F, U+2028..U+202E,
// U+2066..U+2069).
bool has_terminal_control(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) return true;
        const auto cp = youtrack_client::decode_utf8(s.substr(i));
        if (!cp) {
            ++i;
            continue;
        }
        const char32_t v = cp->value;
        if ((v >= 0x80 && v <= 0x9F) || v == 0x061C || v == 0x200E || v == 0x200F || (v >= 0x2028 && v <= 0x202E) ||
            (v >= 0x2066 && v <= 0x2069))
            return true;
        i += cp->length;
    }
    return false;
}

// The token hidden while the harness runs, shaped as real ones are: it holds ":", "/", "+", "=" and
// ".", and a random part of 16 letters and digits; no part of its mask ("perm...ZzEy") could join
// with the text around it into it again.
constexpr std::string_view kToken = "perm:dG9s/dg+=.c2VjcmV0.ZXQ0bm90aGluZzEy";
constexpr std::string_view kRandom = "ZXQ0bm90aGluZzEy";

// The token with every character in one form ("{:c}" keeps it as it is).
std::string written(std::string_view form) {
    std::string out;
    for (const char c : kToken) out += fmt::format(fmt::runtime(form), static_cast<int>(c));
    return out;
}

// Whether the text shows the token in any of its whole forms, or a piece of its random part.
bool shows_token(std::string_view s) {
    static const std::vector<std::string> forms = [] {
        std::vector<std::string> all;
        for (const char* form : {"{:c}", "%{:02X}", "%{:02x}", "\\u{:04x}", "\\u{:04X}", "&#{};", "&#x{:x};", "%25{:02X}",
                                 "\\\\u{:04x}", "&amp;#{};"})
            all.push_back(written(form));
        return all;
    }();
    for (const auto& form : forms)
        if (s.find(form) != std::string_view::npos) return true;
    for (std::size_t at = 0; at + 12 <= kRandom.size(); ++at)
        if (s.find(kRandom.substr(at, 12)) != std::string_view::npos) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const presentation::HiddenSecret hidden(kToken);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string shown = presentation::visible(text);
    if (has_terminal_control(shown) || shows_token(shown)) std::abort();
    std::string in_place(text);
    presentation::make_visible(in_place);
    if (in_place != shown) std::abort();
    (void)presentation::display_width(text);
    // Budgets of 4 bytes and more are kept; smaller ones count characters instead.
    const std::size_t budget = size == 0 ? 4 : 4 + data[0] % 60;
    if (presentation::compact_text(text, budget).size() > budget) std::abort();

    if (size == 0) return 0;
    const std::optional<std::size_t> width = data[0] == 0 ? std::nullopt : std::optional<std::size_t>(data[0]);
    std::vector<std::string> cells(1);
    for (char c : text.substr(1)) {
        if (c == '\0') cells.emplace_back();
        else cells.back().push_back(c);
    }
    presentation::Table table({"ID", "NAME", "NOTE"});
    for (std::size_t i = 0; i < cells.size(); i += 3) {
        std::vector<std::string> row(3);
        for (std::size_t j = 0; j < 3 && i + j < cells.size(); ++j) row[j] = youtrack_client::utf8_lossy(cells[i + j]);
        table.add_row(std::move(row));
    }
    const std::string rendered = table.render(width);
    if (has_terminal_control(rendered) || shows_token(rendered)) std::abort();
    // Every line of the table is as wide as its top border.
    std::size_t expected = 0;
    for (std::size_t start = 0; start <= rendered.size();) {
        std::size_t end = rendered.find('\n', start);
        if (end == std::string::npos) end = rendered.size();
        const std::size_t columns = presentation::display_width(std::string_view(rendered).substr(start, end - start));
        if (start == 0) expected = columns;
        else if (columns != expected) std::abort();
        start = end + 1;
    }
    return 0;
}
