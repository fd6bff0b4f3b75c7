// `tolv board list` and `tolv user` run in-process against the fake server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/board/board.hpp"
#include "commands/user/user.hpp"
#include "fake_youtrack/server.hpp"
#include "support/test_context.hpp"

namespace {

using fake_youtrack::Fault;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using tolv::testing::TestContext;
namespace board = tolv::commands::board;
namespace user = tolv::commands::user;

TEST(BoardList, TableJsonAndNoBoards) {
    Fixture f;
    f.project("DEMO");
    f.board("Main", {"DEMO"});
    f.board("Ops \x1b[1mbold", {"DEMO"});
    FakeYouTrack server(f);
    TestContext t(server);
    board::list::run(t.ctx, {});
    // Board ids are taken from the fake store rather than written out, so the expected table is
    // built around them; index 0 and 1 follow the order the fixture added the boards.
    const std::string id0 = server.with_store([](fake_youtrack::Store& s) { return s.boards[0].data["id"].get<std::string>(); });
    const std::string id1 = server.with_store([](fake_youtrack::Store& s) { return s.boards[1].data["id"].get<std::string>(); });
    EXPECT_EQ(t.out(), "+---------------+-------+\n"
                       "| BOARD NAME    | ID    |\n"
                       "+=======================+\n"
                       "| Main          | " + id0 + " |\n"
                       "|---------------+-------|\n"
                       "| Ops ^[[1mbold | " + id1 + " |\n"
                       "+---------------+-------+\n");
    // The first request fetches one page: only the id and name fields, 100 boards at a time,
    // starting at offset 0.
    EXPECT_EQ(server.requests().at(0).target, "/api/agiles?fields=id,name&$top=100&$skip=0");

    TestContext j(server);
    tolv::cli::BoardListArgs args;
    args.json = true;
    board::list::run(j.ctx, args);
    EXPECT_EQ(j.out(), "[\n  {\n    \"id\": \"" + id0 + "\",\n    \"name\": \"Main\"\n  },\n  {\n    \"id\": \"" + id1 +
                           "\",\n    \"name\": \"Ops \\u001b[1mbold\"\n  }\n]\n");

    // A server with an empty fixture still yields the frame and header with no body rows, each
    // column as wide as its header.
    FakeYouTrack bare(Fixture{});
    TestContext none(bare);
    board::list::run(none.ctx, {});
    EXPECT_EQ(none.out(), "+------------+----+\n| BOARD NAME | ID |\n+=================+\n+------------+----+\n");

    // Three 502 faults are queued for /api/agiles, so the listing fails. The caught error's
    // message is just the step's context, and nothing of a table reaches stdout.
    server.faults("GET", "/api/agiles", {Fault::status_code(502), Fault::status_code(502), Fault::status_code(502)});
    TestContext failing(server);
    try {
        board::list::run(failing.ctx, {});
        ADD_FAILURE() << "expected an error";
    } catch (const youtrack_client::Error& e) {
        EXPECT_EQ(e.message(), "fetch agile boards");
    }
    EXPECT_EQ(failing.out(), "");
}

TEST(BoardList, ATabInANameIsShownAsOneSpaceAndKeptInJson) {
    Fixture f;
    f.project("DEMO");
    f.board("Team\tBoard", {"DEMO"});
    FakeYouTrack server(f);
    const std::string id = server.with_store([](fake_youtrack::Store& s) { return s.boards[0].data["id"].get<std::string>(); });
    TestContext t(server);
    board::list::run(t.ctx, {});
    // The ID column is id.size()+2 wide. For a three-character id, "ID" gets two spaces of
    // padding, and the = rule is 18 wide: 12 for the name cell, 1 for the separator and 5 for the
    // id cell. The tab counts as one column because it is shown as a space.
    EXPECT_EQ(t.out(), "+------------+" + std::string(id.size() + 2, '-') + "+\n"
                       "| BOARD NAME | ID" + std::string(id.size() - 1, ' ') + "|\n"
                       "+" + std::string(id.size() + 15, '=') + "+\n"
                       "| Team Board | " + id + " |\n"
                       "+------------+" + std::string(id.size() + 2, '-') + "+\n");
    TestContext j(server);
    tolv::cli::BoardListArgs args;
    args.json = true;
    board::list::run(j.ctx, args);
    // In JSON the tab is kept as the escape \t, not replaced.
    EXPECT_NE(j.out().find("\"Team\\tBoard\""), std::string::npos) << j.out();
}

// MeListShow reads alice's id from the store's second user entry, after the token's own user "me".
Fixture people() {
    Fixture f;
    f.user("alice", "Alice Archer", "alice@example.com");
    return f;
}

TEST(UserCommands, MeListShow) {
    FakeYouTrack server(people());
    // Blanks the full name of the token's user, so `user me` falls back to printing the login
    // alone.
    server.with_store([](fake_youtrack::Store& s) { s.users[*s.find_user("me")]["fullName"] = ""; });
    {
        TestContext t(server);
        user::me::run(t.ctx, {});
        EXPECT_EQ(t.out(), "me\n");  // no full name: the login alone
    }
    {
        TestContext t(server);
        tolv::cli::UserListArgs args;
        args.query = "alice";
        user::list::run(t.ctx, args);
        EXPECT_EQ(t.out(), "+-------+--------------+-------------------+\n"
                           "| LOGIN | FULL NAME    | EMAIL             |\n"
                           "+==========================================+\n"
                           "| alice | Alice Archer | alice@example.com |\n"
                           "+-------+--------------+-------------------+\n");
        // The search text is sent as the query parameter after a single page size of 50, with no
        // $skip.
        EXPECT_EQ(server.requests().back().target, "/api/users?fields=id,login,fullName,email,banned&$top=50&query=alice");
        TestContext none(server);
        args.query = "nobody at all";
        // The args are reused with a query that matches nobody. Unlike board list, an empty result
        // prints a sentence, not an empty table.
        user::list::run(none.ctx, args);
        EXPECT_EQ(none.out(), "No users matched.\n");
    }
    {
        TestContext t(server);
        tolv::cli::UserShowArgs args;
        args.login = "alice";
        user::show::run(t.ctx, args);
        const std::string id = server.with_store([](fake_youtrack::Store& s) { return s.users[1]["id"].get<std::string>(); });
        EXPECT_EQ(t.out(), "login:     alice\nfull name: Alice Archer\nemail:     alice@example.com\nbanned:    false\n"
                           "id:        " + id + "\n");
    }
    {
        TestContext t(server);
        tolv::cli::UserShowArgs args;
        // The space and slash show that the request path percent-encodes the login (%20, %2F), so
        // the slash cannot split the path, while the error message keeps it as typed.
        args.login = "no such/user";
        try {
            user::show::run(t.ctx, args);
            ADD_FAILURE() << "expected an error";
        } catch (const youtrack_client::Error& e) {
            EXPECT_EQ(e.message(), "get user no such/user");  // as typed, not encoded
        }
        EXPECT_EQ(server.requests().back().target, "/api/users/no%20such%2Fuser?fields=id,login,fullName,email,banned");
    }
}

}  // namespace
