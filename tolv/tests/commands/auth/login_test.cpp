// `tolv auth login` run in-process on the command context.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "commands/auth/auth.hpp"
#include "commands/user/user.hpp"
#include "fake_youtrack/server.hpp"
#include "support/failure.hpp"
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

// A dry run still proves the token, then tells where it would save it and writes nothing:
// every file stays as it was, and neither the lock file nor a directory comes into being.
TEST(LoginCommand, DryRunChecksTheTokenAndWritesNoFile) {
    FakeYouTrack server(Fixture().me("ann", "Ann Lee"));
    struct Case {
        const char* what;
        bool store;        // the store holds the default instance "test"; else there is no directory
        bool config_file;  // --config names a file
        bool quiet;        // the lines are the command's result: quiet mode prints them too
    };
    const Case cases[] = {
        {"first login: the instance would become the default", false, false, false},
        {"login again to the default, quiet", true, false, true},
        {"--config file", true, true, false},
    };
    for (const auto& c : cases) {
        tolv::testing::Sandbox elsewhere;  // holds the --config file
        const auto file = elsewhere.dir() / "mine.yml";
        tolv::testing::write_file(file, "url: https://old.example\ntoken: perm:old\nboard_name: Ops\n");
        TestContextOptions options;
        options.with_instance = c.store;
        options.input = server.token() + "\n";
        options.globals.instance = c.store ? "test" : "work";
        options.globals.dry_run = true;
        options.globals.quiet = c.quiet;
        if (c.config_file) options.globals.config = file;
        TestContext t(server, options);
        // What a login would replace differs from what it would write.
        if (c.store) t.sandbox.add_instance("test", "https://old.example", "perm:old");
        const auto home_before = tolv::testing::tree(t.sandbox.dir());
        const auto elsewhere_before = tolv::testing::tree(elsewhere.dir());
        server.clear_requests();

        tolv::commands::auth::login::run(t.ctx, {server.base_url()});
        std::string expected = "API token: Authenticated as ann (Ann Lee) on " + server.base_url() + "\n";
        if (c.config_file) {
            expected += "DRY-RUN: would save credentials to " + file.string() + "\n";
        } else if (c.store) {
            expected += "DRY-RUN: would save credentials to instance 'test' (write " + t.sandbox.instance_file("test").string() + ")\n";
        } else {
            expected += "DRY-RUN: would save credentials to instance 'work' (write " + t.sandbox.instance_file("work").string() +
                        ")\nDRY-RUN: would set default instance to 'work' (write " + t.sandbox.pointer_file().string() + ")\n";
        }
        EXPECT_EQ(t.out(), expected) << c.what;
        EXPECT_EQ(t.err(), "") << c.what;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u) << c.what;
        EXPECT_EQ(requests[0].target, "/api/users/me?fields=login,fullName") << c.what;
        EXPECT_EQ(tolv::testing::tree(t.sandbox.dir()), home_before) << c.what;
        EXPECT_EQ(tolv::testing::tree(elsewhere.dir()), elsewhere_before) << c.what;
    }
}

}  // namespace

namespace {

// Only the token's own server can say whom the token belongs to: an answer that a redirect
// brought from another origin (where the token is not sent) fails the check, as for a login.
TEST(VerifyCommand, AnAnswerFromAnotherOriginProvesNothing) {
    FakeYouTrack server(Fixture().me("ann", "Ann Lee"));
    fake_youtrack::ServerOptions open;
    open.require_auth = false;
    FakeYouTrack elsewhere(Fixture().me("guest", "Guest"), open);
    for (const int status : {301, 302, 307}) {
        SCOPED_TRACE(status);
        TestContext t(server);
        server.fault("GET", "/api/users/me", fake_youtrack::Fault::redirect(elsewhere.base_url() + "/api/users/me", status));
        EXPECT_EQ(tolv::testing::failure([&] { tolv::commands::auth::verify::run(t.ctx, {}); }),
                  (tolv::testing::Chain{"verify token against /api/users/me",
                                        "the token check was redirected to " + elsewhere.base_url() +
                                            "/api/users/me, another origin than " + server.base_url() +
                                            "; the token was not checked"}));
        EXPECT_EQ(t.out(), "");
    }
    // Within the origin, the redirect is followed with the token and its answer counts.
    TestContext t(server);
    server.fault("GET", "/api/users/me", fake_youtrack::Fault::redirect("/api/users/me?fields=login,fullName", 307));
    tolv::commands::auth::verify::run(t.ctx, {});
    EXPECT_EQ(t.out(), "OK: authenticated as ann (Ann Lee) on " + server.base_url() + " (instance 'test').\n");
}

}  // namespace

namespace {

// The three commands that take /api/users/me as proof of the token's user.
enum class MeCommand { Verify, UserMe, Login };

struct MeRun {
    tolv::testing::Chain chain;
    std::string out;
    std::map<std::string, std::string> files;  // the sandbox after the run
};

MeRun run_me_command(MeCommand command, FakeYouTrack& server) {
    TestContextOptions options;
    if (command == MeCommand::Login) {
        options.with_instance = false;
        options.input = server.token() + "\n";
        options.globals.instance = "work";
    }
    TestContext t(server, options);
    MeRun run;
    try {
        switch (command) {
            case MeCommand::Verify: tolv::commands::auth::verify::run(t.ctx, {}); break;
            case MeCommand::UserMe: tolv::commands::user::me::run(t.ctx, {}); break;
            case MeCommand::Login: tolv::commands::auth::login::run(t.ctx, {server.base_url()}); break;
        }
    } catch (const youtrack_client::Error&) {
        run.chain = youtrack_client::error_chain(std::current_exception());
    }
    run.out = t.out();
    run.files = tolv::testing::tree(t.sandbox.dir());
    return run;
}

// An answer of /api/users/me proves a user only when it names one: an empty object, an error
// object or a blank login fails all three commands, which print nothing of a user and save
// nothing. So does an answer that passed through another origin, even one that sent the
// request back to the user's own server: the token would have gone where that host chose.
TEST(TokenUser, AnAnswerThatNamesNoUserProvesNothing) {
    Fixture fixture;
    fixture.me("ann", "Ann Lee");
    FakeYouTrack server(fixture);
    fake_youtrack::ServerOptions open;
    open.require_auth = false;
    FakeYouTrack elsewhere(Fixture().me("guest", "Guest"), open);
    const auto json_answer = [](std::string body) {
        return fake_youtrack::Fault::raw(200, {{"Content-Type", "application/json"}}, std::move(body));
    };
    const struct {
        const char* what;
        fake_youtrack::Fault answer;
        std::string says;  // in the last message
        std::string login_says = says;  // there, for auth login, whose answer must hold a login to be read
    } cases[] = {
        {"an empty object", json_answer("{}"), "names no user (the answer has no id)", "missing field `login`"},
        {"an error object", json_answer(R"({"error":"Unauthorized","error_description":"The token is invalid"})"),
         "names no user (an error object: The token is invalid)", "missing field `login`"},
        {"a blank login", json_answer(R"({"id":"1-1","login":"  ","fullName":"Ann"})"), "names no user (a blank login)"},
        {"through another origin and back", fake_youtrack::Fault::redirect(elsewhere.base_url() + "/bounce", 302),
         "redirected to " + elsewhere.base_url() + "/bounce, another origin than " + server.base_url()},
    };
    for (const auto command : {MeCommand::Verify, MeCommand::UserMe, MeCommand::Login}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << ", command " << static_cast<int>(command));
            elsewhere.clear_requests();
            server.fault("GET", "/api/users/me", c.answer);
            elsewhere.fault("GET", "/bounce", fake_youtrack::Fault::redirect(server.base_url() + "/api/users/me?fields=login", 302));
            const MeRun run = run_me_command(command, server);
            elsewhere.clear_faults();
            if (run.chain.empty()) {
                ADD_FAILURE() << "taken as proof: " << run.out;
                continue;
            }
            const std::string& says = command == MeCommand::Login ? c.login_says : c.says;
            EXPECT_NE(run.chain.back().find(says), std::string::npos) << run.chain.back();
            EXPECT_EQ(run.out, command == MeCommand::Login ? "API token: " : "");
            if (command == MeCommand::Login) {
                for (const auto& [name, content] : run.files) EXPECT_EQ(content.find("token"), std::string::npos) << name;
            }
            EXPECT_TRUE(elsewhere.requests().empty());
        }
        // A user named by the token's own server still passes.
        const MeRun good = run_me_command(command, server);
        EXPECT_TRUE(good.chain.empty()) << good.chain.back();
        EXPECT_NE(good.out.find("ann"), std::string::npos) << good.out;
    }
}

}  // namespace
