// Control characters in text for people are shown, not obeyed.
#include <gtest/gtest.h>

#include "presentation/text.hpp"
#include "report.hpp"
#include "youtrack_client/error.hpp"

namespace {

using tolv::presentation::visible;

TEST(VisibleText, ControlCharactersInCaretForm) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain text, ünïcödé ✓", "plain text, ünïcödé ✓"},
        {"tab\tand\nnewline stay", "tab\tand\nnewline stay"},
        {"\x1b]0;title\x07", "^[]0;title^G"},
        {"\x1b[2J", "^[[2J"},
        {"\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", "^[]8;;http://x^[\\link^[]8;;^[\\"},
        {"over\rwrite", "over^Mwrite"},
        {std::string("nul\0end", 7), "nul^@end"},
        {"del\x7f", "del^?"},
        {"csi\xc2\x9b" "31m", "csi^[[31m"},
        {"c1 first\xc2\x80 last\xc2\x9f", "c1 first^[@ last^[_"},
        {"\xc2\xa0 no-break space stays", "\xc2\xa0 no-break space stays"},
    };
    for (const auto& c : cases) EXPECT_EQ(visible(c.in), c.out) << c.in;
}

TEST(VisibleText, ErrorReportShowsQuotedBodiesVisibly) {
    try {
        youtrack_client::with_context("fetch issues", [] { throw youtrack_client::Error("HTTP 500: \x1b[2Jboom"); });
    } catch (...) {
        EXPECT_EQ(tolv::error_report(std::current_exception()),
                  "Error: fetch issues\n\nCaused by:\n    HTTP 500: ^[[2Jboom\n");
    }
}

}  // namespace
