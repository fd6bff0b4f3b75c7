// The token goes only to the base URL's origin, as the HTTP layer itself reads URLs: URLs
// that a browser-style reader places on the instance but libcurl sends elsewhere must not
// carry it. Two loopback servers: the instance and a second origin that records what it gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "fake_youtrack/server.hpp"
#include "support.hpp"
#include "youtrack_client/client.hpp"

using fake_youtrack::FakeYouTrack;

namespace {

TEST(TokenOrigin, NeverReachesASecondServerWhateverTheUrlSpelling) {
    FakeYouTrack instance;
    FakeYouTrack other;  // same token: a leak would be accepted, and is seen in its records
    auto client = client_test::client_for(instance);
    const std::string a = fmt::format("127.0.0.1:{}", instance.port());
    const std::string b = fmt::format("127.0.0.1:{}", other.port());
    const std::string bp = std::to_string(other.port());

    struct Case {
        std::string url;
        bool reaches_other;  // libcurl connects to the second server
    };
    const std::vector<Case> cases = {
        {fmt::format("http://{}\\@{}/api/files/x", a, b), true},
        {fmt::format("http://{}\\\\@{}/api/files/x", a, b), true},
        {fmt::format("http://{}@{}/api/files/x", a, b), true},
        {fmt::format("http://{}%40@{}/api/files/x", a, b), true},
        {fmt::format("http://user:{}\\@{}/api/files/x", a, b), true},
        {fmt::format("http://{}\\@127.0.0.1.:{}/api/files/x", a, bp), false},
        {fmt::format("http://{}\\@[::ffff:127.0.0.1]:{}/api/files/x", a, bp), false},
        {fmt::format("http://[::ffff:127.0.0.1]:{}/api/files/x", bp), false},
        {fmt::format("http://127.0.0.1.:{}/api/files/x", bp), false},
        {fmt::format("http://{}\t@{}/api/files/x", a, b), false},
        {fmt::format("http://{}\n@{}/api/files/x", a, b), false},
        {fmt::format("http://{}\\\t@{}/api/files/x", a, b), false},
        {fmt::format("http://{}\r\n@{}/api/files/x", a, b), false},
        {fmt::format("http://{} @{}/api/files/x", a, b), false},
        {fmt::format("http://{}\\@{}/api/files/x", b, a), false},
        {fmt::format("http://{}#@{}/api/files/x", a, b), false},
        {fmt::format("http://{}?@{}/api/files/x", a, b), false},
        {fmt::format("http://{}/@{}/api/files/x", a, b), false},
    };
    for (const auto& c : cases) {
        other.clear_requests();
        try {
            client_test::MemorySink sink;
            (void)client.download_to(c.url, sink);
        } catch (const std::exception&) {
            // 401/404 from either server, or a URL libcurl refuses: only the token matters here.
        }
        const auto seen = other.requests();
        // A URL's own user info may go as Basic credentials; the bearer token never.
        for (const auto& r : seen)
            EXPECT_EQ(r.header("Authorization").value_or("").find(other.token()), std::string::npos) << c.url;
        if (c.reaches_other) {
            EXPECT_FALSE(seen.empty()) << "never reached the second server: " << c.url;
        }
    }

    // The instance itself still gets the token, for relative and absolute addresses alike.
    instance.clear_requests();
    client_test::MemorySink sink;
    EXPECT_THROW((void)client.download_to("/api/issues/none", sink), std::exception);
    EXPECT_THROW((void)client.download_to(fmt::format("http://{}/api/issues/none", a), sink), std::exception);
    const auto own = instance.requests();
    ASSERT_EQ(own.size(), 2u);
    for (const auto& r : own) EXPECT_EQ(r.header("Authorization"), "Bearer " + instance.token());
}

// A read follows a redirect to another origin without the token; when that origin refuses,
// the error names it, not the instance that sent the read there.
TEST(TokenOrigin, AnErrorNamesTheServerThatAnswered) {
    FakeYouTrack instance;
    FakeYouTrack other;
    auto client = client_test::client_for(instance);
    const std::string away = other.base_url() + "/api/issues/DEMO-1?fields=id";
    instance.fault("GET", "/api/issues/DEMO-1", fake_youtrack::Fault::redirect(away, 302));
    try {
        (void)client.get_json<nlohmann::ordered_json>("/api/issues/DEMO-1?fields=id");
        ADD_FAILURE() << "no error";
    } catch (const youtrack_client::client::ClientError& e) {
        EXPECT_EQ(e.status_code(), 401);
        EXPECT_EQ(e.url(), away);
        EXPECT_TRUE(e.message().starts_with("HTTP 401 from " + away + ": ")) << e.message();
    }
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_FALSE(other.requests()[0].header("Authorization"));
}

}  // namespace
