// User reads against the fake server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_youtrack/server.hpp"
#include "support.hpp"
#include "youtrack_client/users.hpp"

using fake_youtrack::Fault;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using youtrack_client::client::Client;
namespace api = youtrack_client::api;
using client_test::client_for;

namespace {

Fixture people() {
    Fixture f;
    f.me("me", "Me Myself");
    f.user("alice", "Alice Archer", "alice@example.com");
    // This login holds a space and a slash and has an empty full name, so it exercises path
    // encoding in get_user.
    f.user("a b/c", "");
    return f;
}

TEST(Users, ListPathTable) {
    FakeYouTrack server(people());
    Client client = client_for(server);
    const std::string base = "/api/users?fields=id,login,fullName,email,banned&$top=";
    struct Case {
        std::optional<std::string> query;
        std::uint32_t top;
        std::string target;
    };
    // The query parameter is added only for a nonempty query, so an empty string acts like none. A
    // whitespace query is encoded and sent. A $top of 0 is passed through unchanged.
    for (const auto& c : {Case{std::nullopt, 50, base + "50"}, Case{"a b", 50, base + "50&query=a%20b"},
                          Case{"", 50, base + "50"}, Case{"  ", 50, base + "50&query=%20%20"},
                          Case{std::nullopt, 0, base + "0"}}) {
        server.clear_requests();
        (void)api::list_users(client, c.query, c.top);
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].target, c.target);
    }
    // A query read still decodes the email field from the fixture.
    EXPECT_EQ(api::list_users(client, std::string("alice"), 50).at(0).email, "alice@example.com");
}

TEST(Users, MeAndOneUser) {
    FakeYouTrack server(people());
    Client client = client_for(server);
    auto me = api::get_user_me(client);
    EXPECT_EQ(me.login, "me");
    EXPECT_EQ(me.full_name, "Me Myself");
    EXPECT_FALSE(me.banned);

    auto odd = api::get_user(client, "a b/c");
    EXPECT_EQ(odd.login, "a b/c");
    EXPECT_EQ(server.requests().back().target, "/api/users/a%20b%2Fc?fields=id,login,fullName,email,banned");
    // The first request is the earlier /me read and the last one is the odd login, with both of
    // its path characters percent-encoded.
    EXPECT_EQ(server.requests().front().target, "/api/users/me?fields=id,login,fullName,email,banned");
}

TEST(Users, ErrorsAndRetries) {
    FakeYouTrack server(people());
    Client client = client_for(server);
    // After two 500 answers the third attempt succeeds, so one call makes three requests.
    server.faults("GET", "/api/users/me", {Fault::status_code(500), Fault::status_code(500)});
    EXPECT_EQ(api::get_user_me(client).login, "me");
    EXPECT_EQ(server.requests().size(), 3u);

    server.clear_requests();
    // A 200 body with banned set to null and no id fails to decode, and the error message starts
    // with the full URL that answered.
    server.fault("GET", "/api/users/me", Fault::status_code(200, R"({"login":"x","banned":null})"));
    try {
        (void)api::get_user_me(client);
        FAIL() << "expected an error";
    } catch (const api::ApiError& e) {
        EXPECT_TRUE(e.message().starts_with("decode response from " + server.base_url() + "/api/users/me")) << e.message();
    }
    try {
        (void)api::get_user(client, "nobody");
        FAIL() << "expected an error";
    } catch (const api::ApiError& e) {
        EXPECT_TRUE(e.message().starts_with("HTTP 404 from ")) << e.message();
    }
    // An empty login would name the user list instead of a user.
    EXPECT_THROW((void)api::get_user(client, ""), api::ApiError);
}

}  // namespace
