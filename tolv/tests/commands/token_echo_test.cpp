// A server or a gateway that echoes the token (an error page listing the request's headers, an
// error that names the token it refuses, a redirect that carries it) never gets it printed:
// the error still names the request and its status, with the token in its mask.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cli/cli.hpp"
#include "commands/dispatch.hpp"
#include "fake_youtrack/server.hpp"
#include "report.hpp"
#include "support/test_context.hpp"
#include "support/tolv_runner.hpp"

namespace {

using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fault;
using fake_youtrack::Fixture;

const std::string kToken = "perm:YWRtaW4=.dG9sdg==.c2VjcmV0LXRva2VuLXZhbHVl";
const std::string kMask = "perm...bHVl";

// The token, or any 12 characters of it, in `text`.
bool shows_token(const std::string& text) {
    for (std::size_t at = 0; at + 12 <= kToken.size(); ++at)
        if (text.find(kToken.substr(at, 12)) != std::string::npos) return true;
    return false;
}

// The token with its ":" and "=" percent-encoded, as a URL carries it.
std::string encoded_token() {
    std::string out;
    for (const char c : kToken) out += c == ':' ? "%3A" : c == '=' ? "%3D" : std::string(1, c);
    return out;
}

fake_youtrack::ServerOptions with_token() {
    fake_youtrack::ServerOptions options;
    options.token = kToken;
    return options;
}

TEST(TokenEcho, AnEchoedTokenIsShownInItsMask) {
    FakeYouTrack server(Fixture::basic(), with_token());
    const std::string comments = server.base_url() + "/api/issues/DEMO-1/comments";
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string method, path;
        Fault fault;
        std::string names;  // the start of the last message: the request and its status
    } cases[] = {
        {"a gateway page listing the request's headers", {"issue", "comment", "DEMO-1", "hi"}, "POST",
         "/api/issues/DEMO-1/comments",
         Fault::raw(500, {{"Content-Type", "text/html"}},
                    "<pre>POST /api/issues/DEMO-1/comments\nAuthorization: Bearer " + kToken + "</pre>"),
         "HTTP 500 from " + comments},
        {"a 401 error object", {"issue", "comment", "DEMO-1", "hi"}, "POST", "/api/issues/DEMO-1/comments",
         Fault::status_code(401, R"({"error":"unauthorized","error_description":"token )" + kToken + R"( is not valid"})"),
         "HTTP 401 from " + comments},
        {"a 200 error object", {"issue", "comment", "DEMO-1", "hi"}, "POST", "/api/issues/DEMO-1/comments",
         Fault::raw(200, {{"Content-Type", "application/json"}},
                    R"({"error":"unauthorized","error_description":"token )" + kToken + R"( is not valid"})"),
         "the server's answer to POST " + comments},
        {"a 400 text", {"issue", "comment", "DEMO-1", "hi"}, "POST", "/api/issues/DEMO-1/comments",
         Fault::raw(400, {{"Content-Type", "text/plain"}}, "bad token " + kToken), "HTTP 400 from " + comments},
        {"a redirect carrying it encoded", {"issue", "comment", "DEMO-1", "hi"}, "POST", "/api/issues/DEMO-1/comments",
         Fault::redirect("/sso/login?token=" + encoded_token(), 302), "HTTP 302 from " + comments},
        {"auth verify answered 401", {"auth", "verify"}, "GET", "/api/users/me",
         Fault::status_code(401, R"({"error":"unauthorized","error_description":"token )" + kToken + R"( is not valid"})"),
         "HTTP 401 from " + server.base_url() + "/api/users/me"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv = c.args;
        argv.insert(argv.begin(), "tolv");
        auto parsed = tolv::cli::parse_command_line(argv);
        ASSERT_TRUE(parsed.cli) << parsed.err;
        tolv::testing::TestContext t(server);
        server.fault(c.method, c.path, c.fault);
        std::string report;
        try {
            tolv::commands::dispatch(t.ctx, parsed.cli->subcommand);
            ADD_FAILURE() << "no error";
        } catch (...) {
            // As the program prints it, while the command's context lives.
            report = tolv::error_report(std::current_exception());
        }
        EXPECT_FALSE(shows_token(report + t.out() + t.err())) << report;
        EXPECT_NE(report.find(kMask), std::string::npos) << report;
        EXPECT_NE(report.find(c.names), std::string::npos) << report;
    }
}

// The same through the program, with every log line it writes at -vvv.
TEST(TokenEcho, TheProgramNeverPrintsTheToken) {
    FakeYouTrack server(Fixture::basic(), with_token());
    tolv::testing::Sandbox s;
    s.add_instance("work", server.base_url(), kToken);
    server.fault("POST", "/api/issues/DEMO-1/comments",
                 Fault::status_code(401, R"({"error":"unauthorized","error_description":"token )" + kToken + R"( is not valid"})"));
    const auto r = s.tolv({"-vvv", "issue", "comment", "DEMO-1", "hi"});
    EXPECT_EQ(r.status, 1) << tolv::testing::describe(r);
    EXPECT_FALSE(shows_token(r.out + r.err)) << r.out << r.err;
    EXPECT_NE(r.err.find("HTTP 401 from " + server.base_url() + "/api/issues/DEMO-1/comments"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(kMask), std::string::npos) << r.err;
}

}  // namespace
