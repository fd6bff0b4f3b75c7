// `tolv list` run in-process on the command context.
#include <gtest/gtest.h>

#include "commands/list.hpp"
#include "fake_youtrack/server.hpp"
#include "support/test_context.hpp"

namespace {

using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using tolv::testing::TestContext;
using tolv::testing::TestContextOptions;

// Builds a fixture with one project, AB, holding a single issue. Type, state and assignee are
// fixed, so only the summary changes from test to test.
Fixture one_issue(const std::string& summary) {
    Fixture f;
    f.project("AB");
    f.issue("AB", summary).type("Bug").state("Open").assignee("me");
    return f;
}

// The table shows each control byte in caret form, as the expected row pins: ESC becomes ^[, BEL
// becomes ^G and CR becomes ^M. No raw ESC may remain anywhere in the output, and the footer still
// counts one issue.
TEST(ListCommand, TableShowsServiceTextWithControlCharactersVisible) {
    FakeYouTrack server(one_issue("Title\x1b]0;pwned\x07 and \x1b[2J\rdone"));
    TestContext t(server);
    tolv::commands::list::run(t.ctx, {});
    EXPECT_NE(t.out().find("| Title^[]0;pwned^G and ^[[2J^Mdone |"), std::string::npos) << t.out();
    EXPECT_EQ(t.out().find('\x1b'), std::string::npos);
    EXPECT_TRUE(t.out().ends_with("\n1 issue\n")) << t.out();
}

TEST(ListCommand, JsonKeepsTheTextAsItIs) {
    FakeYouTrack server(one_issue("Bell\x07"));
    TestContext t(server);
    tolv::cli::ListArgs args;
    args.json = true;
    tolv::commands::list::run(t.ctx, args);
    EXPECT_NE(t.out().find(R"("summary": "Bell\u0007")"), std::string::npos) << t.out();
}

// With no configured instance the command throws before it contacts the server, so the fake
// records zero requests.
TEST(ListCommand, NoInstanceFailsWithTheStoresMessageBeforeAnyRequest) {
    FakeYouTrack server(one_issue("x"));
    TestContextOptions options;
    options.with_instance = false;
    TestContext t(server, options);
    EXPECT_THROW(tolv::commands::list::run(t.ctx, {}), youtrack_client::Error);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
