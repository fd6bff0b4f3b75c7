// Changes that a gateway in front of the service swallows: a redirect to its sign-in page, or
// the page itself at the address of the change. Every command that makes such a change fails
// and says so, instead of printing its success line; nothing is sent on to the sign-in page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "cli/cli.hpp"
#include "commands/dispatch.hpp"
#include "fake_youtrack/server.hpp"
#include "support/failure.hpp"
#include "support/test_context.hpp"

namespace {

using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fault;
using fake_youtrack::Fixture;
using tolv::testing::Chain;
using tolv::testing::failure;
using tolv::testing::TestContext;

// A change command, and the method and path of the request that makes the change.
struct Change {
    std::vector<std::string> args;
    std::string method;
    std::string path;
    bool on_projects = false;  // run against the server with VCS processors
};

const std::vector<Change>& changes() {
    static const std::vector<Change> all = {
        {{"issue", "comment", "DEMO-1", "hello"}, "POST", "/api/issues/DEMO-1/comments"},
        {{"issue", "delete", "DEMO-1", "--yes"}, "DELETE", "/api/issues/DEMO-1"},
        {{"issue", "set-state", "DEMO-1", "Fixed"}, "POST", "/api/issues/DEMO-1"},
        {{"issue", "set-field", "DEMO-1", "Priority", "Critical"}, "POST", "/api/issues/DEMO-1"},
        {{"issue", "set-estimation", "DEMO-1", "90"}, "POST", "/api/issues/DEMO-1"},
        {{"issue", "tag", "add", "DEMO-1", "x"}, "POST", "/api/commands"},
        {{"issue", "tag", "remove", "DEMO-1", "x"}, "POST", "/api/commands"},
        {{"issue", "apply", "DEMO-1", "-c", "tag x"}, "POST", "/api/commands"},
        {{"issue", "link", "DEMO-1", "DEMO-2"}, "POST", "/api/commands"},
        {{"issue", "sprint", "set", "DEMO-1", "--board", "Demo Board", "--sprint", "Sprint 1"}, "POST", "/api/commands"},
        {{"issue", "daily-sync", "DEMO-1", "--comment", "c"}, "POST", "/api/issues/DEMO-1/comments"},
        {{"issue", "attachment", "remove", "DEMO-1", "1-1"}, "DELETE", "/api/issues/DEMO-1/attachments/1-1"},
        {{"work", "add", "DEMO-1", "30", "Reviewed"}, "POST", "/api/issues/DEMO-1/timeTracking/workItems"},
        {{"work", "delete", "DEMO-1", "W-1", "--yes"}, "DELETE", "/api/issues/DEMO-1/timeTracking/workItems/W-1"},
        {{"article", "delete", "DEMO-A-1", "--yes"}, "DELETE", "/api/articles/DEMO-A-1"},
        {{"project", "vcs", "delete", "CORE", "174-2"}, "DELETE", "/api/admin/projects/*", true},
    };
    return all;
}

class UnconfirmedChange : public ::testing::Test {
protected:
    UnconfirmedChange() {
        // The sign-in page answers whatever reaches it, as a gateway's does.
        for (FakeYouTrack* s : {&server, &projects}) {
            for (const char* method : {"GET", "POST", "DELETE"}) {
                s->route(method, "/sso/login", [](fake_youtrack::Call&) {
                    fake_youtrack::Reply page;
                    page.body = "<html><form>Sign in</form></html>";
                    page.content_type = "text/html;charset=UTF-8";
                    return page;
                });
            }
        }
    }

    FakeYouTrack& server_of(const Change& change) { return change.on_projects ? projects : server; }

    // Runs the command in-process; the chain of its error (empty when it succeeded) and what it
    // printed.
    std::pair<Chain, std::string> run(const std::vector<std::string>& args, FakeYouTrack& target) {
        std::vector<std::string> argv = args;
        argv.insert(argv.begin(), "tolv");
        auto parsed = tolv::cli::parse_command_line(argv);
        EXPECT_TRUE(parsed.cli) << parsed.err;
        if (!parsed.cli) return {};
        TestContext test(target);
        Chain chain;
        try {
            tolv::commands::dispatch(test.ctx, parsed.cli->subcommand);
        } catch (...) {
            chain = youtrack_client::error_chain(std::current_exception());
        }
        return {chain, test.out()};
    }

    FakeYouTrack server{Fixture::basic()};
    // One numbered project, CORE, with VCS processors.
    FakeYouTrack projects{fake_youtrack::project_world(1)};
};

TEST_F(UnconfirmedChange, ARedirectThatWouldLoseTheChangeFailsIt) {
    for (const int status : {301, 302, 303}) {
        for (const auto& change : changes()) {
            SCOPED_TRACE(fmt::format("{} {}", status, fmt::join(change.args, " ")));
            FakeYouTrack& target = server_of(change);
            target.fault(change.method, change.path, Fault::redirect("/sso/login?next=x", status));
            const auto [chain, out] = run(change.args, target);
            ASSERT_FALSE(chain.empty()) << "reported as done: " << out;
            EXPECT_TRUE(chain.back().starts_with(fmt::format("HTTP {} from {}/api/", status, target.base_url())))
                << chain.back();
            EXPECT_TRUE(chain.back().ends_with(fmt::format(": redirect to {}/sso/login?next=x not followed; the server did "
                                                           "not confirm the change",
                                                           target.base_url())))
                << chain.back();
            EXPECT_EQ(out, "");  // no success line
            EXPECT_TRUE(target.unused_faults().empty()) << target.unused_faults().front();
        }
    }
    for (FakeYouTrack* s : {&server, &projects})
        EXPECT_TRUE(s->requests_for("/sso").empty()) << s->requests_for("/sso").front().method;
}

TEST_F(UnconfirmedChange, ASignInPageInPlaceOfTheAnswerFailsTheChange) {
    for (const auto& change : changes()) {
        SCOPED_TRACE(fmt::format("{}", fmt::join(change.args, " ")));
        FakeYouTrack& target = server_of(change);
        target.fault(change.method, change.path, Fault::html(200));
        const auto [chain, out] = run(change.args, target);
        ASSERT_FALSE(chain.empty()) << "reported as done: " << out;
        EXPECT_EQ(out, "");
        EXPECT_TRUE(chain.back().ends_with(
            ": the server answered with a web page, not YouTrack's API; it did not confirm the change"))
            << chain.back();
        EXPECT_TRUE(target.unused_faults().empty()) << target.unused_faults().front();
    }
}

// A redirect that keeps the method and the body is followed: the comment is posted at the new
// place, with its text and the token.
TEST_F(UnconfirmedChange, ATemporaryRedirectIsFollowedWithTheBodyAndTheToken) {
    server.route("POST", "/moved/comments", [](fake_youtrack::Call&) {
        return fake_youtrack::json_reply(fake_youtrack::json::object());
    });
    server.fault("POST", "/api/issues/DEMO-1/comments", Fault::redirect("/moved/comments", 307));
    const auto [chain, out] = run({"issue", "comment", "DEMO-1", "hello", "there"}, server);
    EXPECT_TRUE(chain.empty()) << chain.back();
    EXPECT_EQ(out, "Comment added to DEMO-1.\n");
    const auto moved = server.requests_for("/moved/comments");
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].method, "POST");
    EXPECT_EQ(moved[0].body, R"({"text":"hello there"})");
    EXPECT_EQ(moved[0].header("Authorization"), "Bearer " + server.token());
}

}  // namespace
