// A server or a gateway that echoes the token (an error page listing the request's headers, an
// error that names the token it refuses, a redirect that carries it) never gets it printed:
// the error still names the request and its status, with the token in its mask.
#include <gtest/gtest.h>

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <nlohmann/json.hpp>

#include "cli/cli.hpp"
#include "commands/dispatch.hpp"
#include "commands/issue/issue.hpp"
#include "fake_youtrack/server.hpp"
#include "fake_youtrack/store.hpp"
#include "report.hpp"
#include "support/test_context.hpp"
#include "support/tolv_runner.hpp"

namespace {

using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fault;
using fake_youtrack::Fixture;

const std::string kToken = "perm:YWRt/aW4=.dG9s+dg==.c2VjcmV0LXRva2VuLXZhbHVl";
const std::string kMask = "perm...bHVl";

// The token, or any 12 characters of it, in `text`.
bool shows_token(const std::string& text) {
    for (std::size_t at = 0; at + 12 <= kToken.size(); ++at)
        if (text.find(kToken.substr(at, 12)) != std::string::npos) return true;
    return false;
}

// The ASCII character written at text[at] as a JSON escape, an HTML character reference or
// percent-encoded, and the length of its form; nothing when none starts there.
std::optional<std::pair<char, std::size_t>> decoded_at(std::string_view text, std::size_t at) {
    const std::string_view rest = text.substr(at);
    // The digits of one form, [from, to) of `rest`, all of them in `base`.
    const auto value = [&](std::size_t from, std::size_t to, int base) -> std::optional<char> {
        unsigned code = 0;
        const char* end = rest.data() + to;
        const auto [ptr, ec] = std::from_chars(rest.data() + from, end, code, base);
        if (from == to || ec != std::errc() || ptr != end || code >= 0x80) return std::nullopt;
        return static_cast<char>(code);
    };
    // The named references a page writer may put for the token's punctuation.
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"&colon;", ':'}, {"&equals;", '='}, {"&period;", '.'}, {"&sol;", '/'}, {"&plus;", '+'}, {"&amp;", '&'}};
    for (const auto& [name, named] : kNamed)
        if (rest.starts_with(name)) return std::pair{named, name.size()};
    std::optional<char> c;
    std::size_t length = 0;
    if (rest.starts_with("\\/") || rest.starts_with("\\\\")) {
        c = rest[1], length = 2;
    } else if (rest.starts_with("\\u") && rest.size() >= 6) {
        c = value(2, 6, 16), length = 6;
    } else if (rest.starts_with("&#") && (length = rest.find(';')) != std::string_view::npos) {
        const bool hex = rest.size() > 2 && (rest[2] == 'x' || rest[2] == 'X');
        c = value(hex ? 3 : 2, length, hex ? 16 : 10), ++length;
    } else if (rest.starts_with('%') && rest.size() >= 3) {
        c = value(1, 3, 16), length = 3;
    }
    if (!c) return std::nullopt;
    return std::pair{*c, length};
}

// `text` as whatever shows it to someone might decode it: JSON escapes, HTML character
// references (numeric, and named for the token's punctuation) and percent-encoding, mixed as
// they come.
std::string decoded(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        if (const auto c = decoded_at(text, at)) {
            out += c->first;
            at += c->second;
        } else {
            out += text[at++];
        }
    }
    return out;
}

// The token or a piece of it in `text`, read as it is or decoded.
bool shows_token_in_any_form(const std::string& text) { return shows_token(text) || shows_token(decoded(text)); }

// The token's one run of 12 or more letters and digits: its random part.
const std::string kRandom = "c2VjcmV0LXRva2VuLXZhbHVl";

// Any 12 characters in a row of the random part in `text`, read as it is or decoded once or
// twice.
bool shows_random_piece(const std::string& text) {
    for (const std::string& reading : {text, decoded(text), decoded(decoded(text))})
        for (std::size_t at = 0; at + 12 <= kRandom.size(); ++at)
            if (reading.find(kRandom.substr(at, 12)) != std::string::npos) return true;
    return false;
}

// The token with each of `chars` (all of its characters when empty) written by `form`, given
// the character's code.
std::string token_written(std::string_view chars, fmt::format_string<int> form) {
    std::string out;
    for (const char c : kToken)
        out += chars.empty() || chars.find(c) != std::string_view::npos ? fmt::format(form, static_cast<int>(c))
                                                                       : std::string(1, c);
    return out;
}

// Echoes as a JSON writer may put the token in a string: as it is, "=" as "\u003d", "/" as "\/",
// and every character as "\uXXXX".
std::string json_echoes() {
    std::string slash_and_equals;
    for (const char c : token_written("=", "\\u{:04x}")) slash_and_equals += c == '/' ? "\\/" : std::string(1, c);
    return fmt::format(R"({{"error":"unauthorized","error_description":"token {} is not valid","token":"{}",)"
                       R"("escaped":"{}","all":"{}"}})",
                       kToken, token_written("=", "\\u{:04x}"), slash_and_equals, token_written("", "\\u{:04X}"));
}

// Much of the token with an escape of another character in every eighth place: not the token,
// so printed as it is (and no 12 characters of the token in a row, decoded).
std::string near_miss() {
    std::string out;
    for (std::size_t i = 0; i < kToken.size(); ++i)
        out += i % 8 == 7 ? std::string("&#x2a;") : fmt::format("&#{};", static_cast<int>(kToken[i]));
    return out;
}

// An HTML page that quotes the token: "=" and "/" as "&#61;" and "&#47;", every character as
// "&#xHH;"; and the near miss.
std::string html_page() {
    std::string referenced;
    for (const char c : kToken) referenced += c == '=' ? "&#61;" : c == '/' ? "&#47;" : std::string(1, c);
    return fmt::format("<html><body><p>Token {} refused.</p><pre>Authorization: Bearer {}</pre><p>{}</p></body></html>",
                       referenced, token_written("", "&#x{:x};"), near_miss());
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
        std::string kept = {};  // printed as it is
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
        {"a 401 error object with the token escaped", {"issue", "comment", "DEMO-1", "hi"}, "POST",
         "/api/issues/DEMO-1/comments", Fault::status_code(401, json_echoes()), "HTTP 401 from " + comments},
        {"a page with the token in character references", {"issue", "comment", "DEMO-1", "hi"}, "POST",
         "/api/issues/DEMO-1/comments", Fault::raw(403, {{"Content-Type", "text/html"}}, html_page()),
         "HTTP 403 from " + comments, near_miss()},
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
        EXPECT_FALSE(shows_token_in_any_form(report + t.out() + t.err())) << report;
        EXPECT_NE(report.find(kMask), std::string::npos) << report;
        EXPECT_NE(report.find(c.names), std::string::npos) << report;
        EXPECT_NE(report.find(c.kept), std::string::npos) << report;
    }
}

// `tolv -vvv list` of every issue, with every log line: the client library's too, which -vvv
// leaves out. The sprint reads of the issues are where the tests put their echoes.
tolv::testing::RunResult list_logging_every_line(const tolv::testing::Sandbox& s) {
    tolv::testing::RunOptions every_line;
    every_line.env = {"TOLVANE_LOG=trace"};
    return s.tolv({"-vvv", "list", "--query", "sort by: created"}, every_line);
}

// The same through the program, with every log line it writes: the error that ends a command,
// and the warnings of one that goes on (`list` when an issue's sprints cannot be read).
TEST(TokenEcho, TheProgramNeverPrintsTheToken) {
    FakeYouTrack server(Fixture::basic(), with_token());
    tolv::testing::Sandbox s;
    s.add_instance("work", server.base_url(), kToken);
    server.fault("POST", "/api/issues/DEMO-1/comments", Fault::status_code(401, json_echoes()));
    const auto failed = s.tolv({"-vvv", "issue", "comment", "DEMO-1", "hi"});
    EXPECT_EQ(failed.status, 1) << tolv::testing::describe(failed);
    EXPECT_FALSE(shows_token_in_any_form(failed.out + failed.err)) << failed.out << failed.err;
    EXPECT_NE(failed.err.find("HTTP 401 from " + server.base_url() + "/api/issues/DEMO-1/comments"), std::string::npos)
        << failed.err;
    EXPECT_NE(failed.err.find(kMask), std::string::npos) << failed.err;

    server.fault("GET", "/api/issues/DEMO-1/sprints", Fault::raw(403, {{"Content-Type", "text/html"}}, html_page()));
    server.fault("GET", "/api/issues/DEMO-2/sprints", Fault::status_code(400, json_echoes()));
    const auto listed = list_logging_every_line(s);
    EXPECT_EQ(listed.status, 0) << tolv::testing::describe(listed);
    EXPECT_FALSE(shows_token_in_any_form(listed.out + listed.err)) << listed.out << listed.err;
    EXPECT_NE(listed.out.find("HTTP 403 from"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("HTTP 400 from"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find(kMask), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find(near_miss()), std::string::npos) << listed.out;
}

// Echoes that write only the token's punctuation another way than its whole forms, or that cut
// it short, in an error object and in a page: no line of the program, logs included, shows 12
// characters in a row of the token's random part, however a reader decodes it. Look-alikes are
// printed as they are.
TEST(TokenEcho, NoPieceOfTheTokensRandomPartIsPrinted) {
    const std::string echoes[] = {
        // Named references for every punctuation mark, as some page writers make them.
        "perm&colon;YWRt&sol;aW4&equals;&period;dG9s&plus;dg&equals;&equals;&period;" + kRandom,
        token_written(":/=.+", "%25{:02X}"),  // percent-encoded twice
        token_written(":/=.+", "\\\\u{:04x}"),  // an escaped escape: "\\u003d"
        kToken.substr(0, kToken.size() - 5),  // cut short
    };
    const std::string look_alikes = "&colon; %253D C:\\users\\new 50% done c2Vjc";
    Fixture f = Fixture::basic();
    for (int i = 0; i < 5; ++i) f.issue("DEMO", fmt::format("Issue {}", i + 4));
    FakeYouTrack server(f, with_token());
    int issue = 1;
    for (const auto& echo : echoes) {
        // The echo as the server's JSON text carries it: "\\u003d" there is an escaped escape.
        const std::string object = R"({"error":"unauthorized","error_description":"token )" + echo +
                                   R"( is not valid","note":)" + nlohmann::json(look_alikes).dump() + "}";
        server.fault("GET", fmt::format("/api/issues/DEMO-{}/sprints", issue++), Fault::status_code(400, object));
        server.fault("GET", fmt::format("/api/issues/DEMO-{}/sprints", issue++),
                     Fault::raw(403, {{"Content-Type", "text/html"}},
                                "<html><pre>Authorization: Bearer " + echo + "</pre><p>" + look_alikes + "</p></html>"));
    }
    tolv::testing::Sandbox s;
    s.add_instance("work", server.base_url(), kToken);
    const auto listed = list_logging_every_line(s);
    EXPECT_EQ(listed.status, 0) << tolv::testing::describe(listed);
    EXPECT_FALSE(shows_random_piece(listed.out + listed.err)) << listed.out << listed.err;
    EXPECT_NE(listed.out.find("HTTP 400 from"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("HTTP 403 from"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find(kMask), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find(look_alikes), std::string::npos) << listed.out;
}

// `issue inspect` shortens comment and work-item texts, `issue history` the values it shows:
// the token is masked before the cut, so that no cut leaves it showing but for its end.
TEST(TokenEcho, AShortenedTextNeverShowsThePartOfTheTokenBeforeTheCut) {
    Fixture f = Fixture::basic();
    // The texts are cut to 180 and 60 bytes, the last 3 of them "...".
    const auto pasted = [](std::size_t token_at) {
        const std::string head = "Rotated the deploy key; ";
        const std::string curl = "curl -H \"Authorization: Bearer ";
        return head + std::string(token_at - head.size() - curl.size(), 'x') + curl + kToken + "\" https://yt.example/api";
    };
    for (const std::size_t at : {130u, 140u, 150u, 160u, 170u, 176u}) {
        f.issue_at(0).comment("alice", pasted(at));
        f.issue_at(0).work_item("me", 30, 1765000000000, pasted(at));
    }
    FakeYouTrack server(f, with_token());
    server.with_store([&](fake_youtrack::Store& store) {
        for (const std::size_t at : {40u, 45u, 50u, 56u})
            store.log_activity(0, "DescriptionActivityItem", "DescriptionCategory", {{"name", "description"}},
                               std::string(at - 1, 'w') + " " + kToken, "-", 1765000000000, "alice");
    });
    {
        tolv::testing::TestContext t(server);
        tolv::commands::issue::inspect::run(t.ctx, {.issue_id = "DEMO-1"});
        EXPECT_FALSE(shows_token_in_any_form(t.out() + t.err())) << t.out();
        EXPECT_NE(t.out().find("Rotated the deploy key; xxx"), std::string::npos) << t.out();
    }
    {
        tolv::testing::TestContext t(server);
        tolv::cli::IssueHistoryArgs args;
        args.issue_id = "DEMO-1";
        tolv::commands::issue::history::run(t.ctx, args);
        EXPECT_FALSE(shows_token_in_any_form(t.out() + t.err())) << t.out();
        EXPECT_NE(t.out().find("DescriptionCategory"), std::string::npos) << t.out();
    }
}

}  // namespace
