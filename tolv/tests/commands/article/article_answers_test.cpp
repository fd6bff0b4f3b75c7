// Article files are written only from the article asked for: an answer that is empty, an error
// object, another article, or a snapshot without its update time leaves the file as it was and
// sends nothing further. In-process against the fake server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/article/article.hpp"
#include "fake_youtrack/server.hpp"
#include "support/requests.hpp"
#include "support/test_context.hpp"

namespace {

namespace article = tolv::commands::article;
using fake_youtrack::Fault;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using tolv::testing::read_file;
using tolv::testing::TestContext;
using tolv::testing::write_file;
using ::testing::HasSubstr;

// DEMO-A-1 (id 186-0) and OPS-A-1 (id 186-1).
Fixture knowledge_base() {
    // Two projects with one article each, so an answer naming "another article" can be a real
    // record of the store and not an invented one.
    Fixture f;
    f.project("DEMO", "Demo").project("OPS", "Operations");
    // The arguments are the readable id, the project, the summary and the content.
    f.article("DEMO-A-1", "DEMO", "Getting started", "Install it.\n");
    f.article("OPS-A-1", "OPS", "On call", "Escalate.\n");
    return f;
}

// Replaces a real answer with status 200 and a JSON body. The client then sees success and must
// judge the content itself.
Fault json_answer(std::string body) {
    return Fault::raw(200, {{"Content-Type", "application/json"}}, std::move(body));
}

// A complete and well-formed article with its update time, but not the one any case asks for.
const std::string kOther =
    R"({"id":"186-1","idReadable":"OPS-A-1","summary":"On call","content":"x","updated":5,"$type":"Article"})";
// An error object sent with status 200, so only its content marks it as an error.
const std::string kError = R"({"error":"bad_request","error_description":"No."})";
// DEMO-A-1 itself, but without its update time.
const std::string kUndated =
    R"({"id":"186-0","idReadable":"DEMO-A-1","summary":"Getting started","content":"Install it.\n"})";

// Each case pulls DEMO-A-1 into a fresh file, edits it as the command needs, swaps one server
// answer, and runs the command. The command must throw, leave the file byte for byte as it was,
// send exactly the listed writes, print nothing, and leave no file beside it.
TEST(ArticleAnswers, FilesAreWrittenOnlyFromTheArticleAskedFor) {
    enum class Command { Push, Create, Pull };
    // name labels the trace, and says is matched against the joined error chain after each
    // "{file}" in it is replaced by the file's path.
    struct Case {
        std::string name;
        Command command;
        std::string method;  // the request whose answer is replaced
        std::string path;
        std::string answer;
        std::vector<std::string> writes;  // every request but GETs that the command sent
        std::string says = {};            // in the error, where it says more than the article's name
    };
    // The exact request lines that writes() reports for an update and for a creation, built from
    // the client's own field list.
    const std::string update = "POST /api/articles/186-0?fields=" + std::string(youtrack_client::api::ARTICLE_FIELDS);
    const std::string creation = "POST /api/articles?fields=" + std::string(youtrack_client::api::ARTICLE_FIELDS);
    // The stale-check and pull cases expect no writes at all: a bad GET answer must stop the
    // command before any POST. The POST cases expect exactly one write, with no retry.
    const std::vector<Case> cases = {
        {"push answered {}", Command::Push, "POST", "/api/articles/186-0", "{}", {update}},
        {"push answered an error object", Command::Push, "POST", "/api/articles/186-0", kError, {update}},
        {"push answered another article", Command::Push, "POST", "/api/articles/186-0", kOther, {update}},
        {"stale check answered {}", Command::Push, "GET", "/api/articles/186-0", "{}", {}},
        {"stale check answered another article", Command::Push, "GET", "/api/articles/186-0", kOther, {}},
        {"stale check answered without updated", Command::Push, "GET", "/api/articles/186-0", kUndated, {}},
        {"create answered {}", Command::Create, "POST", "/api/articles", "{}", {creation}},
        {"create answered no readable id", Command::Create, "POST", "/api/articles",
         R"({"id":"186-9","idReadable":"","updated":5})", {creation}},
        {"pull answered {}", Command::Pull, "GET", "/api/articles/DEMO-A-1", "{}", {}},
        {"pull answered another article", Command::Pull, "GET", "/api/articles/DEMO-A-1", kOther, {}},
        {"pull answered without updated", Command::Pull, "GET", "/api/articles/DEMO-A-1", kUndated, {}},
        {"pull answered a blank id", Command::Pull, "GET", "/api/articles/DEMO-A-1",
         R"({"id":" ","idReadable":"DEMO-A-1","summary":"S","content":"C","updated":7})", {},
         "the server's answer for article DEMO-A-1 carries no `id`; nothing was written"},
        // A file pulled without its title would push an empty one back.
        {"pull answered without summary", Command::Pull, "GET", "/api/articles/DEMO-A-1",
         R"({"id":"186-0","idReadable":"DEMO-A-1","content":"Install it.\n","updated":7})", {},
         "the server's answer for article DEMO-A-1 carries no `summary` text; nothing was written"},
        {"pull answered an error object that carries the article", Command::Pull, "GET", "/api/articles/DEMO-A-1",
         R"({"error":"x","error_description":"y","id":"186-0","idReadable":"DEMO-A-1","summary":"Getting started",)"
         R"("content":"Install it.\n","updated":7})",
         {}, "the server's answer for article DEMO-A-1 is an error object; nothing was written"},
        // The change is made: the error says what the server holds now, and how to get the file.
        {"push answered without summary", Command::Push, "POST", "/api/articles/186-0",
         R"({"id":"186-0","idReadable":"DEMO-A-1","content":"x","updated":9})", {update},
         "article DEMO-A-1 now holds the text of " + std::string("{file}") +
             ", but {file} could not be rewritten: the server's answer carries no `summary` text; pull it with "
             "`tolv article pull DEMO-A-1` before pushing again"},
        {"push answered without updated", Command::Push, "POST", "/api/articles/186-0", kUndated, {update},
         "could not be rewritten: the server's answer carries no `updated` time"},
        {"create answered without summary", Command::Create, "POST", "/api/articles",
         R"({"id":"186-9","idReadable":"DEMO-A-9","updated":5,"project":{"id":"0-0","shortName":"DEMO"}})", {creation},
         "article DEMO-A-9 was created, but {file} could not be rewritten: the server's answer carries no `summary` "
         "text; pull it with `tolv article pull DEMO-A-9` instead of creating it again"},
        {"create answered another project's article", Command::Create, "POST", "/api/articles",
         R"({"id":"186-1","idReadable":"OPS-A-1","summary":"On call","updated":5,"project":{"id":"0-1","shortName":"OPS"}})",
         {creation}, "could not be rewritten: the server's answer names an article of project 'OPS', not 'DEMO'"},
        {"create answered another article of the project", Command::Create, "POST", "/api/articles",
         R"({"id":"186-0","idReadable":"DEMO-A-1","summary":"Getting started","updated":5,"project":{"id":"0-0","shortName":"DEMO"}})",
         {creation}, "could not be rewritten: the server's answer names an article titled 'Getting started', not 'A new page'"},
    };
    // A new server and context for each case, so faults, requests and stored articles do not carry
    // over from one case to the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeYouTrack server(knowledge_base());
        TestContext t(server);
        // A directory of its own, so entries(work) can prove that no temporary or backup file is
        // left beside a1.md.
        const auto work = t.sandbox.dir() / "work";
        std::filesystem::create_directory(work);
        const auto file = work / "a1.md";
        // This setup pull runs before any fault is installed, so the file holds a correct snapshot
        // with id 186-0 and the article's update time.
        article::pull::run(t.ctx, {.article_id = "DEMO-A-1", .out = file});
        std::string before = read_file(file);
        // A push needs a changed body, or it would skip the POST as unchanged. Create starts from
        // a file with no front matter whose heading gives the title 'A new page', which the last
        // case compares against.
        if (c.command == Command::Push) before += "An edit.\n";
        if (c.command == Command::Create) before = "# A new page\n\nText.\n";
        write_file(file, before);
        // Forget the setup pull's output and requests, so the checks below see only the command
        // under test.
        t.out_stream.str("");
        server.clear_requests();

        // Only the one request named by method and path gets the replacement answer; every other
        // request still reaches the fake store.
        server.fault(c.method, c.path, json_answer(c.answer));
        // A failure of the program's own kind, which ends it with exit status 1; its message tells
        // what went wrong with which article or file (the exact text may come from the client's own
        // check of a write's answer).
        try {
            switch (c.command) {
                case Command::Push: article::push::run(t.ctx, {.file = file}); break;
                case Command::Create: article::create::run(t.ctx, {.file = file, .project = "DEMO"}); break;
                case Command::Pull:
                    // --overwrite keeps the existing file from being the reason for the refusal,
                    // so the answer alone decides the outcome.
                    article::pull::run(t.ctx, {.article_id = "DEMO-A-1", .out = file, .overwrite = true});
                    break;
            }
            // Reached only when the command returns normally, which every case counts as a
            // failure.
            ADD_FAILURE() << "the command did not fail";
        } catch (const youtrack_client::Error&) {
            // Whatever else it says, the chain must name the article (readable or internal id),
            // the file, or the creation step.
            const auto chain = ::testing::PrintToString(youtrack_client::error_chain(std::current_exception()));
            EXPECT_THAT(chain, ::testing::AnyOf(HasSubstr("DEMO-A-1"), HasSubstr("186-0"), HasSubstr("a1.md"),
                                                HasSubstr("create article")));
            std::string says = c.says;
            // 6 is the length of "{file}"; each placeholder becomes the path of this case's file.
            for (auto at = says.find("{file}"); at != std::string::npos; at = says.find("{file}"))
                says.replace(at, 6, file.string());
            std::string messages;
            // Each message of the chain goes on its own line, so an expected text may be matched
            // in any one message.
            for (const auto& message : youtrack_client::error_chain(std::current_exception())) messages += message + "\n";
            EXPECT_THAT(messages, HasSubstr(says));
        }
        // Checked after the catch as well, so a command that failed to throw is also checked for
        // leaving the file alone.
        EXPECT_EQ(read_file(file), before);
        EXPECT_EQ(tolv::testing::writes(server), c.writes);
        EXPECT_EQ(t.out(), "");
        // The file stays the only entry in the directory, whether or not a rewrite was tried.
        EXPECT_EQ(tolv::testing::entries(work), std::vector<std::string>{"a1.md"});
    }
}

// The service takes a readable id in any case, so its answer names the article asked for.
TEST(ArticleAnswers, AReadableIdMatchesInAnyCase) {
    // The fault sits on the lower-case path that the pull asks for, and it answers with the
    // upper-case readable id.
    FakeYouTrack server(knowledge_base());
    TestContext t(server);
    const auto file = t.sandbox.dir() / "a1.md";
    server.fault("GET", "/api/articles/demo-a-1",
                 json_answer(R"({"id":"186-0","idReadable":"DEMO-A-1","summary":"S","content":"C","updated":7})"));
    article::pull::run(t.ctx, {.article_id = "demo-a-1", .out = file});
    // The message uses the server's spelling of the id, not the one typed.
    EXPECT_EQ(t.out(), "Pulled article DEMO-A-1 to " + file.string() + "\n");
    // The snapshot's update time is the 7 from the answer, read back through the front matter
    // parser.
    EXPECT_EQ(article::frontmatter::read(read_file(file)).frontmatter.updated, 7);
}

}  // namespace
