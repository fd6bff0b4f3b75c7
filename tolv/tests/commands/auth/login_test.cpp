// `tolv auth login` run in-process on the command context.
#include <gtest/gtest.h>

#include "commands/auth/auth.hpp"
#include "fake_youtrack/server.hpp"
#include "support/test_context.hpp"

namespace {

using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using tolv::testing::TestContext;
using tolv::testing::TestContextOptions;

TEST(LoginCommand, SavesTheInstanceAndMakesItTheDefault) {
    Fixture f;
    f.me("ann", "Ann \x1b[31mRed");
    FakeYouTrack server(f);
    TestContextOptions options;
    options.with_instance = false;
    options.input = server.token() + "\n";
    options.globals.instance = "work";
    TestContext t(server, options);
    tolv::commands::auth::login::run(t.ctx, {"  " + server.base_url() + "//"});
    EXPECT_EQ(t.out(), "API token: Authenticated as ann (Ann ^[[31mRed) on " + server.base_url() +
                           "\nSaved credentials to instance 'work'\nSet default instance to 'work'\n");
    if (tolv::testing::kFileModes) {  // Windows guards the files with access lists instead
        EXPECT_EQ(tolv::testing::mode_of(t.sandbox.instance_file("work")), 0600u);
    }
    EXPECT_EQ(tolv::testing::read_file(t.sandbox.pointer_file()), "default: work\n");
}

}  // namespace
