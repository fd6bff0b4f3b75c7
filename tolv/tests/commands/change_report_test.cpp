// The one rule for what a command that changes something prints in each mode.
#include <gtest/gtest.h>

#include "commands/change_report.hpp"
#include "support/test_context.hpp"

namespace {

using tolv::commands::ChangeReport;
using tolv::testing::TestContext;
using tolv::testing::TestContextOptions;

TEST(ChangeReport, WhatIsPrintedInEachMode) {
    const struct {
        const char* name;
        bool quiet;
        bool json_asked;
        bool has_document;
        bool shown_when_quiet;
        const char* out;
    } cases[] = {
        {"lines, controls made visible", false, false, true, false, "Done ^[.\nsecond\n"},
        {"quiet silences the lines", true, false, true, false, ""},
        {"lines that are the result survive quiet", true, false, false, true, "Done ^[.\nsecond\n"},
        {"--json prints the document", false, true, true, false, "{\n  \"ok\": true,\n  \"text\": \"\\u001b\"\n}\n"},
        {"--json prints the document in quiet mode too", true, true, true, false,
         "{\n  \"ok\": true,\n  \"text\": \"\\u001b\"\n}\n"},
        {"--json without a document falls back to the lines", false, true, false, false, "Done ^[.\nsecond\n"},
        {"... which quiet silences", true, true, false, false, ""},
    };
    for (const auto& c : cases) {
        TestContextOptions options;
        options.globals.quiet = c.quiet;
        // This context is built from options alone, with no fake server, since reporting makes no
        // request.
        TestContext t(options);
        ChangeReport report(c.json_asked);
        if (c.has_document) report.json({{"ok", true}, {"text", "\x1b"}});
        // line returns the report itself, so the two lines chain in the order they will print.
        report.line("Done \x1b.").line("second");
        if (c.shown_when_quiet) report.shown_when_quiet();
        t.ctx.report(report);
        EXPECT_EQ(t.out(), c.out) << c.name;
        EXPECT_EQ(t.err(), "") << c.name;
    }
}

}  // namespace
