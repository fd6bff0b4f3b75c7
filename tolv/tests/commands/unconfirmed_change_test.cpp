// Changes that a gateway in front of the service swallows: a redirect to its sign-in page, the
// page itself at the address of the change, or any other 200 answer that is not YouTrack's
// confirmation. Every command that makes such a change fails and says so, instead of printing
// its success line; nothing is sent on to the sign-in page.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cli/cli.hpp"
#include "commands/dispatch.hpp"
#include "fake_youtrack/dropping_gateway.hpp"
#include "fake_youtrack/server.hpp"
#include "support/failure.hpp"
#include "support/test_context.hpp"
#include "youtrack_client/api.hpp"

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
    bool asks_record = false;  // the request asks for the changed record back
};

// The change commands; `file` is a file for `issue attachment add`.
std::vector<Change> changes(const std::string& file) {
    return {
        {{"issue", "comment", "DEMO-1", "hello"}, "POST", "/api/issues/DEMO-1/comments", false, true},
        {{"issue", "delete", "DEMO-1", "--yes"}, "DELETE", "/api/issues/DEMO-1"},
        {{"issue", "set-state", "DEMO-1", "Fixed"}, "POST", "/api/issues/DEMO-1", false, true},
        {{"issue", "set-field", "DEMO-1", "Priority", "Critical"}, "POST", "/api/issues/DEMO-1", false, true},
        {{"issue", "set-estimation", "DEMO-1", "90"}, "POST", "/api/issues/DEMO-1", false, true},
        {{"issue", "tag", "add", "DEMO-1", "x"}, "POST", "/api/commands"},
        {{"issue", "tag", "remove", "DEMO-1", "x"}, "POST", "/api/commands"},
        {{"issue", "apply", "DEMO-1", "-c", "tag x"}, "POST", "/api/commands"},
        {{"issue", "link", "DEMO-1", "DEMO-2"}, "POST", "/api/commands"},
        {{"issue", "unlink", "DEMO-1", "DEMO-2"}, "POST", "/api/commands"},
        {{"issue", "sprint", "set", "DEMO-1", "--board", "Demo Board", "--sprint", "Sprint 1"}, "POST", "/api/commands"},
        {{"issue", "daily-sync", "DEMO-1", "--comment", "c"}, "POST", "/api/issues/DEMO-1/comments", false, true},
        {{"issue", "attachment", "add", "DEMO-1", file}, "POST", "/api/issues/DEMO-1/attachments", false, true},
        {{"issue", "attachment", "remove", "DEMO-1", "1-1"}, "DELETE", "/api/issues/DEMO-1/attachments/1-1"},
        {{"work", "add", "DEMO-1", "30", "Reviewed"}, "POST", "/api/issues/DEMO-1/timeTracking/workItems"},
        {{"work", "delete", "DEMO-1", "W-1", "--yes"}, "DELETE", "/api/issues/DEMO-1/timeTracking/workItems/W-1"},
        {{"article", "delete", "DEMO-A-1", "--yes"}, "DELETE", "/api/articles/DEMO-A-1"},
        {{"project", "vcs", "add", "CORE", "--server", "https://github.com", "--path", "o/r"}, "POST",
         "/api/admin/projects/*", true, true},
        {{"project", "vcs", "update", "CORE", "174-2", "--path", "p"}, "POST", "/api/admin/projects/*", true, true},
        // These decode the answer into what they print.
        {{"issue", "create", "--project", "DEMO", "--summary", "New"}, "POST", "/api/issues", false, true},
        {{"issue", "update", "DEMO-1", "--summary", "Renamed"}, "POST", "/api/issues/DEMO-1", false, true},
        {{"sprint", "create", "--board", "Demo Board", "--name", "Sprint 9"}, "POST", "/api/agiles/*", false, true},
        {{"project", "vcs", "delete", "CORE", "174-2"}, "DELETE", "/api/admin/projects/*", true},
    };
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
        return run_at(args, target.base_url(), target.token());
    }
    std::pair<Chain, std::string> run_at(const std::vector<std::string>& args, const std::string& url,
                                         const std::string& token) {
        std::vector<std::string> argv = args;
        argv.insert(argv.begin(), "tolv");
        auto parsed = tolv::cli::parse_command_line(argv);
        EXPECT_TRUE(parsed.cli) << parsed.err;
        if (!parsed.cli) return {};
        TestContext test(url, token);
        Chain chain;
        try {
            tolv::commands::dispatch(test.ctx, parsed.cli->subcommand);
        } catch (...) {
            chain = youtrack_client::error_chain(std::current_exception());
        }
        return {chain, test.out()};
    }

    ~UnconfirmedChange() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    const std::filesystem::path dir = tolv::testing::make_temp_dir("tolv-unconfirmed-");
    const std::string file = [this] {
        tolv::testing::write_file(dir / "notes.txt", "some notes\n");
        return (dir / "notes.txt").string();
    }();
    FakeYouTrack server{Fixture::basic()};
    // One numbered project, CORE, with VCS processors.
    FakeYouTrack projects{fake_youtrack::project_world(1)};
};

TEST_F(UnconfirmedChange, ARedirectThatWouldLoseTheChangeFailsIt) {
    for (const int status : {301, 302, 303}) {
        for (const auto& change : changes(file)) {
            SCOPED_TRACE(fmt::format("{} {}", status, fmt::join(change.args, " ")));
            FakeYouTrack& target = server_of(change);
            target.fault(change.method, change.path, Fault::redirect("/sso/login?next=x", status));
            const auto [chain, out] = run(change.args, target);
            ASSERT_FALSE(chain.empty()) << "reported as done: " << out;
            // The error names the request that was redirected, not one made before it.
            const std::string path = change.path.substr(0, change.path.find('*'));
            EXPECT_TRUE(chain.back().starts_with(fmt::format("HTTP {} from {}{}", status, target.base_url(), path)))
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
    // The page as a gateway sends it, and the same page sent as JSON: never an answer that
    // cannot be read, nor "the service accepted the new issue".
    const std::vector<Fault> pages = {
        Fault::html(200),
        Fault::raw(200, {{"Content-Type", "application/json"}}, "<!DOCTYPE html><html><form>Sign in</form></html>"),
    };
    for (const auto& page : pages) {
        for (const auto& change : changes(file)) {
            SCOPED_TRACE(fmt::format("{} {}", page.content_type, fmt::join(change.args, " ")));
            FakeYouTrack& target = server_of(change);
            target.fault(change.method, change.path, page);
            const auto [chain, out] = run(change.args, target);
            ASSERT_FALSE(chain.empty()) << "reported as done: " << out;
            EXPECT_EQ(out, "");
            EXPECT_TRUE(chain.back().ends_with(
                ": the server answered with a web page, not YouTrack's API; it did not confirm the change"))
                << chain.back();
            EXPECT_TRUE(target.unused_faults().empty()) << target.unused_faults().front();
        }
    }
}

// A 200 answer that is not YouTrack's confirmation of the change (a gateway's or a broken
// server's) fails every change command; so does an answer without the record asked for.
TEST_F(UnconfirmedChange, AnAnswerThatIsNotYouTracksConfirmationFailsTheChange) {
    struct Answer {
        std::string name;
        Fault fault;
        std::string reason;  // in the error, between the parentheses
        bool record_only = false;  // fails only where the request asks for the record back
    };
    const std::vector<Answer> answers = {
        {"error object",
         Fault::raw(200, {{"Content-Type", "application/json"}},
                    R"({"error":"server_error","error_description":"Database is read-only"})"),
         "an error object: Database is read-only"},
        {"plain text", Fault::raw(200, {{"Content-Type", "text/plain"}}, "OK"), "an answer that is not JSON"},
        {"empty list", Fault::raw(200, {{"Content-Type", "application/json"}}, "[]"), ""},
        {"empty record", Fault::raw(200, {{"Content-Type", "application/json"}}, "{}"), "", true},
        // An error object may carry only its description.
        {"error description alone",
         Fault::raw(200, {{"Content-Type", "application/json"}},
                    R"({"error_description":"You have no permission to delete this issue"})"),
         "an error object: You have no permission to delete this issue"},
        // An id of blanks names nothing.
        {"blank ids", Fault::raw(200, {{"Content-Type", "application/json"}}, R"({"id":" ","idReadable":"\t "})"), "",
         true},
    };
    for (const auto& answer : answers) {
        for (const auto& change : changes(file)) {
            if (answer.record_only && !change.asks_record) continue;
            SCOPED_TRACE(fmt::format("{}: {}", answer.name, fmt::join(change.args, " ")));
            FakeYouTrack& target = server_of(change);
            target.fault(change.method, change.path, answer.fault);
            const auto [chain, out] = run(change.args, target);
            ASSERT_FALSE(chain.empty()) << "reported as done: " << out;
            EXPECT_EQ(out, "");
            EXPECT_TRUE(chain.back().starts_with(fmt::format("the server's answer to {} {}{}", change.method,
                                                             target.base_url(),
                                                             change.path.substr(0, change.path.find('*')))))
                << chain.back();
            const std::string reason = answer.reason.empty() ? "" : "(" + answer.reason + ")";
            EXPECT_NE(chain.back().find(" is not YouTrack's confirmation " + reason), std::string::npos) << chain.back();
            EXPECT_TRUE(chain.back().ends_with("; the change may not have been made")) << chain.back();
            EXPECT_TRUE(target.unused_faults().empty()) << target.unused_faults().front();
        }
    }
}

// A gateway may pass a change on and then drop the connection before the answer: the server
// made the change. The command fails and says that it may have been made, and the change is
// never sent a second time (a reused connection would have had it re-sent).
TEST_F(UnconfirmedChange, AChangeWhoseAnswerIsLostIsMadeOnce) {
    const auto article_file = dir / "notes.md";
    tolv::testing::write_file(article_file, "# Notes\n\nText.\n");
    ASSERT_TRUE(run({"article", "create", article_file.string(), "--project", "DEMO"}, server).first.empty());
    const std::string pushed = tolv::testing::read_file(article_file) + "More.\n";
    tolv::testing::write_file(article_file, pushed);

    fake_youtrack::DroppingGateway gateway(server.port(), [](const std::string& method, const std::string&) {
        return method == "POST";
    });
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"issue", "link", "DEMO-1", "DEMO-2"}, "/api/commands"},
        {{"issue", "sprint", "set", "DEMO-1", "--board", "Demo Board", "--sprint", "Sprint 1"}, "/api/commands"},
        {{"article", "push", article_file.string()}, "/api/articles/"},
    };
    for (const auto& [args, path] : cases) {
        SCOPED_TRACE(fmt::format("{}", fmt::join(args, " ")));
        server.clear_requests();
        const auto [chain, out] = run_at(args, gateway.base_url(), server.token());
        ASSERT_FALSE(chain.empty()) << "reported as done: " << out;
        EXPECT_EQ(out, "");
        EXPECT_TRUE(chain.back().ends_with("; the server may have made the change")) << chain.back();
        std::size_t writes = 0;
        for (const auto& request : server.requests_for(path)) writes += request.method == "POST";
        EXPECT_EQ(writes, 1u);
    }
    EXPECT_EQ(gateway.dropped(), 3);
    EXPECT_EQ(tolv::testing::read_file(article_file), pushed);
}

// A redirect that keeps the method and the body is followed: the comment is posted at the new
// place, with its text and the token.
TEST_F(UnconfirmedChange, ATemporaryRedirectIsFollowedWithTheBodyAndTheToken) {
    server.route("POST", "/moved/comments", [](fake_youtrack::Call&) {
        return fake_youtrack::json_reply(fake_youtrack::json{{"id", "4-9"}, {"text", "hello there"}});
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

// A redirect of a change to another origin is never followed, whatever its status: the
// change's text would go to a host nobody configured, and that host's answer, given without
// the token, says nothing of the user's server.
TEST_F(UnconfirmedChange, AChangeIsNeverSentToAnotherOrigin) {
    fake_youtrack::ServerOptions open;
    open.require_auth = false;
    FakeYouTrack elsewhere(Fixture::basic(), open);
    for (const char* path : {"/moved/comments", "/moved/issue"}) {
        elsewhere.route("POST", path, [](fake_youtrack::Call&) {
            return fake_youtrack::json_reply(fake_youtrack::json{{"id", "4-9"}, {"idReadable", "DEMO-1"}, {"text", "x"}});
        });
    }
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"issue", "comment", "DEMO-1", "a secret plan"}, "/api/issues/DEMO-1/comments"},
        {{"issue", "set-state", "DEMO-1", "Done"}, "/api/issues/DEMO-1"},
    };
    for (const int status : {307, 308}) {
        for (const auto& [args, path] : cases) {
            SCOPED_TRACE(fmt::format("{} {}", status, fmt::join(args, " ")));
            const std::string away = elsewhere.base_url() + (path.ends_with("comments") ? "/moved/comments" : "/moved/issue");
            server.fault("POST", path, Fault::redirect(away, status));
            const auto [chain, out] = run(args, server);
            ASSERT_FALSE(chain.empty()) << "reported as done: " << out;
            EXPECT_EQ(out, "");
            EXPECT_TRUE(chain.back().starts_with(fmt::format("HTTP {} from {}{}?", status, server.base_url(), path)))
                << chain.back();
            EXPECT_TRUE(chain.back().ends_with(fmt::format(
                ": redirect to {}, another origin, not followed; the server did not confirm the change", away)))
                << chain.back();
        }
    }
    EXPECT_TRUE(elsewhere.requests().empty()) << elsewhere.requests().front().target;
}

// YouTrack keeps an issue's former id working after the issue moves to another project, and its
// answer to a change then names the new id. One read of the issue as typed tells whether that is
// the same issue; nothing more is sent when the answer names the issue typed.
TEST_F(UnconfirmedChange, AChangeToAMovedIssueIsConfirmedByOneReadOfTheIssue) {
    struct Case {
        std::vector<std::string> args;
        std::string answer;
        std::string done;  // what the change made prints
    };
    const std::vector<Case> cases = {
        {{"issue", "set-state", "DEMO-1", "Fixed"}, R"({"idReadable":"OPS-5","customFields":[]})",
         "State updated for DEMO-1 -> Fixed.\n"},
        {{"issue", "set-field", "DEMO-1", "Priority", "Critical"}, R"({"idReadable":"ops-5","customFields":[]})",
         "Priority updated for DEMO-1 -> Critical.\n"},
        {{"issue", "update", "DEMO-1", "--summary", "Renamed"},
         R"({"id":"2-1","idReadable":"OPS-5","summary":"Renamed","customFields":[]})", "Updated DEMO-1.\n"},
    };
    const auto json_answer = [](const std::string& body) {
        return Fault::raw(200, {{"Content-Type", "application/json"}}, body);
    };
    for (const auto& c : cases) {
        for (const bool moved : {true, false}) {
            SCOPED_TRACE(fmt::format("{} (DEMO-1 {})", fmt::join(c.args, " "), moved ? "moved" : "is another issue"));
            server.clear_requests();
            server.fault("POST", "/api/issues/DEMO-1", json_answer(c.answer));
            server.fault("GET", "/api/issues/DEMO-1",
                         json_answer(moved ? R"({"id":"2-1","idReadable":"OPS-5","$type":"Issue"})"
                                           : R"({"id":"2-0","idReadable":"DEMO-1","$type":"Issue"})"));
            const auto [chain, out] = run(c.args, server);
            if (moved) {
                EXPECT_TRUE(chain.empty()) << chain.back();
                EXPECT_EQ(out, c.done);
            } else {
                ASSERT_FALSE(chain.empty()) << "reported as done: " << out;
                EXPECT_EQ(out, "");
                EXPECT_NE(chain.back().find("(it names "), std::string::npos) << chain.back();
                EXPECT_TRUE(chain.back().ends_with(", not DEMO-1); the change may not have been made")) << chain.back();
            }
            std::vector<std::string> sent;
            for (const auto& r : server.requests()) sent.push_back(r.method + " " + r.target.substr(0, r.target.find('?')));
            EXPECT_EQ(sent, (std::vector<std::string>{"POST /api/issues/DEMO-1", "GET /api/issues/DEMO-1"}));
            EXPECT_EQ(server.requests().back().target, "/api/issues/DEMO-1?fields=id,idReadable");
        }
    }
    // An answer that names the issue typed is confirmed as it is.
    server.clear_requests();
    const auto [chain, out] = run({"issue", "set-state", "DEMO-1", "Fixed"}, server);
    EXPECT_TRUE(chain.empty()) << chain.back();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "POST");
}

// Where a change asks for fields back, an answer that carries none of them confirms nothing,
// whatever its status; an id of blanks in the records made names nothing.
TEST_F(UnconfirmedChange, AnAnswerWithoutWhatWasAskedForConfirmsNothing) {
    const std::vector<Fault> answers = {
        Fault::raw(200, {{"Content-Type", "application/json"}}, ""),
        Fault::raw(204, {}, ""),
        Fault::raw(200, {{"Content-Type", "application/json"}}, "{}"),
        Fault::raw(200, {{"Content-Type", "application/json"}}, R"({"$type":"Issue"})"),
        Fault::raw(200, {{"Content-Type", "application/json"}}, R"({"id":5})"),
    };
    const std::vector<std::vector<std::string>> work = {
        {"work", "add", "DEMO-1", "30", "Reviewed"},
        {"issue", "daily-sync", "DEMO-1", "--minutes", "30", "--work", "Reviewed"},
    };
    for (const auto& args : work) {
        for (std::size_t i = 0; i < answers.size(); ++i) {
            SCOPED_TRACE(fmt::format("{}: answer {}", fmt::join(args, " "), i));
            server.fault("POST", "/api/issues/DEMO-1/timeTracking/workItems", answers[i]);
            const auto [chain, out] = run(args, server);
            ASSERT_FALSE(chain.empty()) << "reported as done: " << out;
            EXPECT_EQ(out, "");
            EXPECT_TRUE(chain.back().ends_with("; the change may not have been made")) << chain.back();
        }
    }

    const auto article = dir / "page.md";
    const std::string page = "# A page\n\nText.\n";
    tolv::testing::write_file(article, page);
    const std::vector<std::pair<Change, std::string>> blank = {
        {{{"issue", "attachment", "add", "DEMO-1", file}, "POST", "/api/issues/DEMO-1/attachments"},
         R"([{"id":" ","name":"notes.txt"}])"},
        {{{"article", "create", article.string(), "--project", "DEMO"}, "POST", "/api/articles"},
         R"({"id":" ","idReadable":" ","summary":"A page","updated":5,"project":{"shortName":"DEMO"}})"},
    };
    for (const auto& [change, body] : blank) {
        SCOPED_TRACE(fmt::format("{}", fmt::join(change.args, " ")));
        server.fault(change.method, change.path, Fault::raw(200, {{"Content-Type", "application/json"}}, body));
        const auto [chain, out] = run(change.args, server);
        ASSERT_FALSE(chain.empty()) << "reported as done: " << out;
        EXPECT_EQ(out, "");
        EXPECT_NE(chain.back().find("(the answer has no id)"), std::string::npos) << chain.back();
    }
    EXPECT_EQ(tolv::testing::read_file(article), page);
}

// A gateway's 502 or 504 may come after the server behind it made the change.
TEST_F(UnconfirmedChange, AGatewayFailureAfterAChangeSaysTheChangeMayHaveBeenMade) {
    const std::vector<Change> some = {
        {{"issue", "comment", "DEMO-1", "hello"}, "POST", "/api/issues/DEMO-1/comments"},
        {{"issue", "delete", "DEMO-1", "--yes"}, "DELETE", "/api/issues/DEMO-1"},
    };
    for (const int status : {502, 504}) {
        for (const auto& change : some) {
            SCOPED_TRACE(fmt::format("{} {}", status, fmt::join(change.args, " ")));
            server.fault(change.method, change.path, Fault::status_code(status, "Bad gateway"));
            const auto [chain, out] = run(change.args, server);
            ASSERT_FALSE(chain.empty()) << "reported as done: " << out;
            EXPECT_TRUE(chain.back().starts_with(fmt::format("HTTP {} from {}{}", status, server.base_url(), change.path)))
                << chain.back();
            EXPECT_TRUE(chain.back().ends_with(": Bad gateway; the server may have made the change")) << chain.back();
        }
    }
    // Another server error says nothing of the kind.
    server.fault("POST", "/api/issues/DEMO-1/comments", Fault::status_code(500, "Oops"));
    const auto [chain, out] = run({"issue", "comment", "DEMO-1", "hello"}, server);
    ASSERT_FALSE(chain.empty());
    EXPECT_TRUE(chain.back().ends_with(": Oops")) << chain.back();
}

// The read that confirms a moved issue's change is held to what the change's own answer must
// be: it counts only from the token's origin at every hop, and never as an error object. An
// issue typed by its database id is confirmed by that id: an answer that names an issue by its
// readable id alone is checked by one read of the issue as typed.
TEST_F(UnconfirmedChange, TheReadThatConfirmsAChangeMustProveIt) {
    fake_youtrack::ServerOptions open;
    open.require_auth = false;
    FakeYouTrack elsewhere(Fixture::basic(), open);
    const auto json_answer = [](const std::string& body) {
        return Fault::raw(200, {{"Content-Type", "application/json"}}, body);
    };
    const std::string moved = R"({"idReadable":"OPS-5","customFields":[]})";
    const struct {
        const char* what;
        std::string typed;
        std::string answer;  // to the change
        std::optional<Fault> read;  // none: the issue as the server holds it (DEMO-1, id 2-0)
    } cases[] = {
        {"the read goes through another origin", "DEMO-1", moved,
         Fault::redirect(elsewhere.base_url() + "/api/issues/DEMO-1?fields=id,idReadable", 302)},
        {"the read is an error object", "DEMO-1", moved,
         json_answer(R"({"error":"x","error_description":"y","idReadable":"OPS-5","id":"2-0"})")},
        {"a database id answered as another issue", "2-0", R"({"idReadable":"OPS-77","customFields":[]})",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.clear_requests();
        elsewhere.clear_requests();
        server.fault("POST", "/api/issues/" + c.typed, json_answer(c.answer));
        if (c.read) server.fault("GET", "/api/issues/" + c.typed, *c.read);
        elsewhere.fault("GET", "/api/issues/DEMO-1", json_answer(R"({"id":"2-0","idReadable":"OPS-5"})"));
        const auto [chain, out] = run({"issue", "set-state", c.typed, "Fixed"}, server);
        elsewhere.clear_faults();
        if (chain.empty()) {
            ADD_FAILURE() << "reported as done: " << out;
            continue;
        }
        EXPECT_EQ(out, "");
        EXPECT_TRUE(chain.back().ends_with("; the change may not have been made")) << chain.back();
        std::vector<std::string> sent;
        for (const auto& r : server.requests()) sent.push_back(r.method + " " + r.target.substr(0, r.target.find('?')));
        EXPECT_EQ(sent, (std::vector<std::string>{"POST /api/issues/" + c.typed, "GET /api/issues/" + c.typed}));
        EXPECT_TRUE(elsewhere.requests().empty());
    }
    // A change to 2-0 answered as its own issue, by its readable id alone, is confirmed by one read.
    server.clear_requests();
    const auto [chain, out] = run({"issue", "set-state", "2-0", "Fixed"}, server);
    EXPECT_TRUE(chain.empty()) << chain.back();
    EXPECT_EQ(out, "State updated for 2-0 -> Fixed.\n");
    const auto requests = server.requests();
    ASSERT_GE(requests.size(), 1u);
    ASSERT_LE(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    if (requests.size() == 2) {
        EXPECT_EQ(requests[1].target, "/api/issues/2-0?fields=id,idReadable");
    }
}

// A change that the server answered, followed by a failure (here an answer that cannot be read):
// the server created the article, so the error says to look before trying again.
TEST_F(UnconfirmedChange, AFailureAfterAnAnsweredChangeSaysTheChangeMayNotHaveBeenMade) {
    const auto article = dir / "page.md";
    const std::string page = "# A page\n\nText.\n";
    tolv::testing::write_file(article, page);
    server.fault("POST", "/api/articles",
                 Fault::raw(200, {{"Content-Type", "application/json"}},
                            R"({"id":"186-9","idReadable":"DEMO-A-9","summary":"A page","updated":"soon",)"
                            R"("project":{"id":"0-0","shortName":"DEMO"}})"));
    const auto [chain, out] = run({"article", "create", article.string(), "--project", "DEMO"}, server);
    ASSERT_FALSE(chain.empty()) << "reported as done: " << out;
    EXPECT_EQ(out, "");
    EXPECT_EQ(chain.front(), "the server answered POST " + server.base_url() + "/api/articles?fields=" +
                                 std::string(youtrack_client::api::ARTICLE_FIELDS) +
                                 " with 200, and then the command failed; the change may not have been made: look "
                                 "before trying again");
    EXPECT_NE(fmt::format("{}", fmt::join(chain, "\n")).find("decode response from"), std::string::npos);
    EXPECT_EQ(tolv::testing::read_file(article), page);
}

}  // namespace
