// Article files as Windows editors save them, run in-process against the fake server: a
// leading byte-order mark is no part of the text that `article create` and `article push` read.
#include <gtest/gtest.h>

#include <string>

#include "commands/article/article.hpp"
#include "commands/article/frontmatter.hpp"
#include "fake_youtrack/server.hpp"
#include "support/test_context.hpp"

namespace {

namespace article = tolv::commands::article;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using tolv::testing::read_file;
using tolv::testing::TestContext;
using tolv::testing::write_file;

TEST(ArticleFiles, AByteOrderMarkBeforeTheHeadingOrTheFrontMatterIsNotText) {
    const std::string bom = "\xEF\xBB\xBF";
    FakeYouTrack server(Fixture::basic());
    TestContext t(server);
    const auto file = t.sandbox.dir() / "notes.md";

    // The heading on the first line names the article.
    write_file(file, bom + "# Release notes\r\n\r\nWhat changed.\r\n");
    article::create::run(t.ctx, {.file = file, .project = "DEMO"});
    EXPECT_EQ(t.out(), "Created article DEMO-A-1: Release notes (frontmatter written back to " + file.string() + ")\n");
    EXPECT_EQ(server.requests().back().body,
              R"({"project":{"id":"0-0"},"summary":"Release notes","content":"# Release notes\r\n\r\nWhat changed.\r\n"})");
    const auto created = article::frontmatter::read(read_file(file));
    EXPECT_EQ(created.frontmatter.id_readable, "DEMO-A-1");
    EXPECT_EQ(created.body, "# Release notes\r\n\r\nWhat changed.\r\n");

    // The article file, saved again by an editor that starts it with a mark, is still one.
    write_file(file, bom + read_file(file) + "More.\r\n");
    t.out_stream.str("");
    article::push::run(t.ctx, {.file = file});
    EXPECT_EQ(t.out(), "Pushed " + file.string() + " (41 bytes) to DEMO-A-1.\n");
    EXPECT_EQ(server.requests().back().body,
              R"({"summary":"Release notes","content":"# Release notes\r\n\r\nWhat changed.\r\nMore.\r\n"})");
    EXPECT_EQ(article::frontmatter::read(read_file(file)).body, "# Release notes\r\n\r\nWhat changed.\r\nMore.\r\n");
}

}  // namespace
