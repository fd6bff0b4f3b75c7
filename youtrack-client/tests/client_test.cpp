// The HTTP client core against the loopback fake YouTrack server, through real libcurl.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "fake_youtrack/dropping_gateway.hpp"
#include "fake_youtrack/server.hpp"
#include "support.hpp"
#include "youtrack_client/api.hpp"
#include "youtrack_client/client.hpp"
#include "youtrack_client/log.hpp"

using fake_youtrack::Fault;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using youtrack_client::client::Client;
using youtrack_client::client::ClientError;
using youtrack_client::client::ClientOptions;
using youtrack_client::json::Value;
using namespace std::chrono_literals;

namespace {

// Collects log events for assertions.
struct CapturedEvent {
    // Owned copies of each event's level, target, message and fields, taken in Capture::event, so
    // that tests can inspect them after the subscriber call has returned.
    youtrack_client::log::Level level;
    std::string target;
    std::string message;
    std::vector<youtrack_client::log::Field> fields;
};

// Records every log event the client emits. `events` is only touched under `mutex`, both when an
// event is added and when the list is searched.
class Capture : public youtrack_client::log::Subscriber {
public:
    // Answering true for every level and target means no event is filtered out before `event`. The
    // retry test depends on this to see its Debug-level "retrying GET" events.
    bool enabled(youtrack_client::log::Level, std::string_view) const override { return true; }
    void event(const youtrack_client::log::Event& e) override {
        std::lock_guard lock(mutex);
        events.push_back({e.level, std::string(e.target), std::string(e.message), e.fields});
    }
    // Matches the message text exactly and returns copies in the order they were recorded. The
    // caller can therefore go through the result without holding the lock.
    std::vector<CapturedEvent> with_message(std::string_view message) {
        std::lock_guard lock(mutex);
        std::vector<CapturedEvent> out;
        for (const auto& e : events)
            if (e.message == message) out.push_back(e);
        return out;
    }
    std::mutex mutex;
    std::vector<CapturedEvent> events;
};

std::string field_value(const CapturedEvent& e, std::string_view name) {
    for (const auto& f : e.fields)
        if (f.name == name) return f.value;
    return "<none>";
}

// Before each test, installs a fresh Capture as the log subscriber and hands the slot nullptr
// afterwards. Every client it builds records the waits it asks for instead of sleeping.
class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A new Capture for each test keeps one test's events out of another's assertions.
        capture = std::make_shared<Capture>();
        youtrack_client::log::set_subscriber(capture);
    }
    void TearDown() override { youtrack_client::log::set_subscriber(nullptr); }

    // The sleeper returns at once after appending the delay to `sleeps`. The backoff then costs no
    // real time, and its exact sequence (200 ms, then 800 ms) can be compared. The lambda captures
    // `this`, so a client must not outlive its fixture.
    Client make_client(std::string base_url, std::string token, std::chrono::milliseconds timeout = 10'000ms) {
        ClientOptions options;
        options.timeout = timeout;
        options.sleeper = [this](std::chrono::milliseconds d) { sleeps.push_back(d); };
        return Client(std::move(base_url), std::move(token), options);
    }
    // Uses the fake server's own base URL and token with the same default 10 s timeout.
    Client make_client(FakeYouTrack& s, std::chrono::milliseconds timeout = 10'000ms) {
        return make_client(s.base_url(), s.token(), timeout);
    }

    // Runs `request`, which must fail with a ClientError; returns it.
    template <class F>
    ClientError expect_client_error(F&& request) {
        // Returns the caught ClientError by value. If the request returns normally, a failure is
        // recorded and a placeholder status error with code 0 and empty texts is returned, so the
        // caller's later checks still run and fail.
        try {
            request();
        } catch (const ClientError& e) {
            return e;
        }
        ADD_FAILURE() << "no ClientError thrown";
        return ClientError::status(0, "", "");
    }

    std::shared_ptr<Capture> capture;
    std::vector<std::chrono::milliseconds> sleeps;
};

using Ms = std::vector<std::chrono::milliseconds>;

// Two 503 answers, then success. The client makes three requests, waits 200 ms and then 800 ms
// (each wait four times the one before), and logs one Debug event per retry.
TEST_F(ClientTest, GetRetriesServerErrorsWithBackoffAndDebugEvents) {
    FakeYouTrack server;
    // The queued faults answer the first two requests in order; the third request gets the normal
    // answer for the signed-in user.
    server.faults("GET", "/api/users/me", {Fault::status_code(503), Fault::status_code(503)});
    Client client = make_client(server);

    auto me = client.get_json<Value>("/api/users/me?fields=login");
    EXPECT_EQ(me["login"], "me");
    EXPECT_EQ(server.requests_for("/api/users/me").size(), 3u);
    EXPECT_EQ(sleeps, (Ms{200ms, 800ms}));
    auto retries = capture->with_message("retrying GET");
    ASSERT_EQ(retries.size(), 2u);
    EXPECT_EQ(retries[0].target, "youtrack_client::client");
    EXPECT_EQ(retries[0].level, youtrack_client::log::Level::Debug);
    // The "attempt" field is the number of the attempt that failed, written as text: "1" before
    // the second request and "2" before the third.
    EXPECT_EQ(field_value(retries[0], "attempt"), "1");
    EXPECT_EQ(field_value(retries[1], "attempt"), "2");
    EXPECT_EQ(field_value(retries[1], "url"), server.base_url() + "/api/users/me?fields=login");
}

// For reads: 5xx answers are retried up to three attempts in all, 4xx answers never are, and a
// body cut short is retried only under a 5xx status. A 2xx cut short is a Transport failure after
// one attempt.
TEST_F(ClientTest, RetryTable) {
    struct Case {
        const char* name;
        std::vector<Fault> faults;
        std::size_t attempts;
        Ms waits;
        // The "{url}" placeholder is replaced at run time. An expected message ending in ": "
        // means the text after it is not fixed.
        std::string error;  // "" for success; else the expected message after the URL
    };
    const std::string path = "/api/users/me?fields=login";
    const std::vector<Case> cases = {
        {"500 three times", {Fault::status_code(500, "e1"), Fault::status_code(500, "e2"), Fault::status_code(500, "e3")},
         3, {200ms, 800ms}, "HTTP 500 from {url}: e3"},
        {"404 once", {Fault::status_code(404, "nope")}, 1, {}, "HTTP 404 from {url}: nope"},
        {"401 never retried", {Fault::status_code(401, "denied")}, 1, {}, "HTTP 401 from {url}: denied"},
        {"2xx body cut short", {Fault::truncated(200, R"({"login":)", 100)}, 1, {}, "transport error to {url}: "},
        {"5xx body cut short, then fine", {Fault::truncated(502, "partial", 100)}, 2, {200ms}, ""},
        {"5xx body cut short three times",
         {Fault::truncated(500, "p", 50), Fault::truncated(500, "p", 50), Fault::truncated(500, "p", 50)}, 3,
         {200ms, 800ms}, "HTTP 500 from {url}: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeYouTrack server;
        server.faults("GET", "/api/users/me", c.faults);
        // `sleeps` is a fixture member, so it is cleared for each case; otherwise the waits of
        // earlier cases would add up.
        sleeps.clear();
        Client client = make_client(server);
        const std::string url = server.base_url() + path;
        if (c.error.empty()) {
            EXPECT_NO_THROW((void)client.get_json<Value>(path));
        } else {
            ClientError e = expect_client_error([&] { (void)client.get_json<Value>(path); });
            std::string want = c.error;
            // Replaces the five characters of "{url}" with the full URL, query included. For
            // example, "HTTP 404 from {url}: nope" becomes "HTTP 404 from
            // <base>/api/users/me?fields=login: nope".
            want.replace(want.find("{url}"), 5, url);
            // A Transport error's cause text comes from the transfer layer, so only the prefix is
            // compared. The last case also ends in ": " but is a Status error, so its message must
            // equal "HTTP 500 from <url>: " exactly, with an empty body text.
            if (want.ends_with(": ") && e.kind() == ClientError::Kind::Transport) {
                EXPECT_TRUE(e.message().starts_with(want)) << e.message();
            } else {
                EXPECT_EQ(e.message(), want);
            }
            // The error carries the full URL that was requested, not just the path.
            EXPECT_EQ(e.url(), url);
        }
        EXPECT_EQ(server.requests_for("/api/users/me").size(), c.attempts);
        EXPECT_EQ(sleeps, c.waits);
    }
}

// The server is stopped before the client exists, so every attempt is refused. All three attempts
// are still made, with the usual 200 ms and 800 ms waits between them.
TEST_F(ClientTest, ConnectionRefusedThreeTimesIsTransport) {
    std::string base;
    {
        // The inner scope destroys the server after it is stopped; only its base URL is kept.
        FakeYouTrack server;
        base = server.base_url();
        server.stop();
    }
    Client client = make_client(base, "perm:x");
    ClientError e = expect_client_error([&] { (void)client.get_json<Value>("/api/users/me"); });
    EXPECT_EQ(e.kind(), ClientError::Kind::Transport);
    EXPECT_TRUE(e.message().starts_with("transport error to " + base + "/api/users/me: ")) << e.message();
    // Element 0 of the chain is the error's own message and element 1 its cause. The message is
    // the URL prefix followed by the cause text, checked character for character.
    auto chain = youtrack_client::error_chain(e);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(e.message(), "transport error to " + base + "/api/users/me: " + chain[1]);
    EXPECT_EQ(sleeps, (Ms{200ms, 800ms}));
}

// A POST or DELETE that gets a 503 is not retried. Each reaches the server once, and the client
// asks for no waits.
TEST_F(ClientTest, WritesAreSentOnce) {
    FakeYouTrack server;
    server.fault("POST", "/api/commands", Fault::status_code(503, "busy"));
    server.fault("DELETE", "/api/issues/DEMO-1", Fault::status_code(503, "busy"));
    Client client = make_client(server);
    ClientError post = expect_client_error([&] { client.post_ignore("/api/commands", Value{{"query", "x"}}); });
    EXPECT_EQ(post.message(), "HTTP 503 from " + server.base_url() + "/api/commands: busy");
    ClientError del = expect_client_error([&] { client.delete_ignore("/api/issues/DEMO-1"); });
    EXPECT_EQ(del.status_code(), 503);
    EXPECT_EQ(server.requests_for("/api/commands").size(), 1u);
    EXPECT_EQ(server.requests_for("/api/issues/DEMO-1").size(), 1u);
    EXPECT_TRUE(sleeps.empty());
}

// A number where the Issue model expects a string is a Decode error, not a transport failure. In
// "[{"summary":1}]" the digit is the 13th character, which gives the column the JSON cause
// reports.
TEST_F(ClientTest, DecodeErrorNamesUrlAndKeepsJsonErrorAsCause) {
    FakeYouTrack server;
    server.fault("GET", "/api/issues", Fault::raw(200, {{"Content-Type", "application/json"}}, R"([{"summary":1}])"));
    Client client = make_client(server);
    ClientError e = expect_client_error([&] { (void)client.get_json<std::vector<youtrack_client::models::Issue>>("/api/issues"); });
    EXPECT_EQ(e.kind(), ClientError::Kind::Decode);
    auto chain = youtrack_client::error_chain(e);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[1], "invalid type: integer `1`, expected a string at line 1 column 13");
    EXPECT_EQ(chain[0], "decode response from " + server.base_url() + "/api/issues: " + chain[1]);
}

// Neither a token containing a newline nor a base URL without a scheme ever reaches the server.
// `requests()` stays empty, yet both fail as Transport errors.
TEST_F(ClientTest, BadTokenOrBaseUrlFailsBeforeSending) {
    FakeYouTrack server;
    {
        Client client = make_client(server.base_url(), "perm:abc\ndef");
        ClientError e = expect_client_error([&] { (void)client.get_json<Value>("/api/users/me"); });
        EXPECT_EQ(e.kind(), ClientError::Kind::Transport);
        // The read fails before sending on every attempt but still takes three of them, hence two
        // recorded waits. The POST that follows is checked only for its kind.
        EXPECT_EQ(sleeps.size(), 2u);  // reads still take their three attempts
        ClientError post = expect_client_error([&] { client.post_ignore("/api/commands", Value::object()); });
        EXPECT_EQ(post.kind(), ClientError::Kind::Transport);
    }
    {
        // Stripping the scheme leaves only host and port. The error's URL is that text joined to
        // the path, unchanged.
        const std::string hostless = server.base_url().substr(std::string("http://").size());
        Client client = make_client(hostless, server.token());
        ClientError e = expect_client_error([&] { (void)client.get_json<Value>("/api/users/me"); });
        EXPECT_EQ(e.kind(), ClientError::Kind::Transport);
        EXPECT_EQ(e.url(), hostless + "/api/users/me");
    }
    EXPECT_TRUE(server.requests().empty());
}

// Reads share one kept-alive connection; a change goes on a connection of its own, so that it
// can never be sent twice (see AChangeWhoseAnswerIsLostIsNotSentAgain).
TEST_F(ClientTest, ReadsShareOneConnectionAndEachChangeHasItsOwn) {
    // Twenty reads, one command, then five more reads open two connections in all. The later reads
    // go back to the kept-alive connection rather than the one the change used.
    FakeYouTrack server;
    Client client = make_client(server);
    for (int i = 0; i < 20; ++i) (void)client.get_json<Value>("/api/users/me?fields=login");
    client.post_ignore("/api/commands", Value{{"query", "tag x"}, {"issues", Value::array({{{"idReadable", "DEMO-1"}}})}});
    for (int i = 0; i < 5; ++i) (void)client.get_json<Value>("/api/users/me?fields=login");
    EXPECT_EQ(server.connections(), 2u);
    EXPECT_EQ(client.connections_opened(), 2);
}

// A proxy may pass a change on and then drop the connection before the answer: the server
// made the change, the client saw nothing. It must not be sent again (on a reused connection,
// libcurl would re-send it by itself), and the error says that it may have been made.
TEST_F(ClientTest, AChangeWhoseAnswerIsLostIsNotSentAgain) {
    // The gateway stands between client and server; both changes reach the server and lose their
    // answer. `dropped()` counts two, one POST and one DELETE.
    FakeYouTrack server;
    // The predicate picks the requests whose answers the gateway drops: every method but GET.
    fake_youtrack::DroppingGateway gateway(server.port(), [](const std::string& method, const std::string&) {
        return method != "GET";
    });
    Client client = make_client(gateway.base_url(), server.token());
    const Value command{{"query", "tag x"}, {"issues", Value::array({{{"idReadable", "DEMO-1"}}})}};
    for (const std::string method : {"POST", "DELETE"}) {
        SCOPED_TRACE(method);
        (void)client.get_json<Value>("/api/users/me?fields=login");  // a connection kept alive
        const std::string path = method == "POST" ? "/api/commands" : "/api/issues/DEMO-3";
        ClientError e = expect_client_error([&] {
            if (method == "POST") client.post_ignore(path, command);
            else client.delete_ignore(path);
        });
        // A lost answer to a change is a Transport error, and its message adds that the change may
        // have been made. No wait is recorded, because the change is not tried again.
        EXPECT_EQ(e.kind(), ClientError::Kind::Transport);
        EXPECT_TRUE(e.message().starts_with("transport error to " + gateway.base_url() + path + ": ")) << e.message();
        EXPECT_TRUE(e.message().ends_with("; the server may have made the change")) << e.message();
        EXPECT_EQ(server.requests_for(path).size(), 1u);
    }
    EXPECT_EQ(gateway.dropped(), 2);
    // Only the POST is a command, so exactly one command is stored; without the single send there
    // would be two.
    EXPECT_EQ(server.commands().size(), 1u);
    // The reads went on with their own connection.
    (void)client.get_json<Value>("/api/users/me?fields=login");
    // Three connections: the reads' connection, still in use after both drops, and one for each
    // change.
    EXPECT_EQ(gateway.connections(), 3);
    EXPECT_TRUE(sleeps.empty());
}

// Checks what every request carries. Trailing slashes of the base URL are trimmed, and there are
// no User-Agent or Accept-Encoding headers. A JSON body is sent compact, in the order written,
// with inner quotes escaped, and without an Expect header.
TEST_F(ClientTest, RequestHeadersAndBodies) {
    FakeYouTrack server;
    Client client = make_client(server.base_url() + "///", server.token());
    EXPECT_EQ(client.base_url(), server.base_url());
    (void)client.get_json<Value>("/api/users/me?fields=login");
    client.post_ignore("/api/commands", Value{{"query", "tag \"x\""}, {"issues", Value::array({{{"idReadable", "DEMO-1"}}})}});
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].target, "/api/users/me?fields=login");
    EXPECT_EQ(reqs[0].header("Authorization"), "Bearer " + server.token());
    EXPECT_EQ(reqs[0].header("Accept"), "application/json");
    EXPECT_FALSE(reqs[0].header("User-Agent"));
    EXPECT_FALSE(reqs[0].header("Accept-Encoding"));
    EXPECT_EQ(reqs[1].header("Content-Type"), "application/json");
    EXPECT_FALSE(reqs[1].header("Expect"));
    EXPECT_EQ(reqs[1].body, R"({"query":"tag \"x\"","issues":[{"idReadable":"DEMO-1"}]})");

    // Dot segments are sent as written, never resolved by the HTTP layer.
    EXPECT_THROW((void)client.get_json<Value>("/api/issues/../users/me"), ClientError);
    EXPECT_EQ(server.requests().back().target, "/api/issues/../users/me");
}

// Every attempt waits 2 s for an answer against a 200 ms timeout. The timeouts count as Transport
// errors and are retried like refused connections.
TEST_F(ClientTest, TimeoutIsTransportAndRetried) {
    FakeYouTrack server;
    server.faults("GET", "/api/users/me", {Fault::delayed(2000ms), Fault::delayed(2000ms), Fault::delayed(2000ms)});
    Client client = make_client(server, 200ms);
    ClientError e = expect_client_error([&] { (void)client.get_json<Value>("/api/users/me"); });
    EXPECT_EQ(e.kind(), ClientError::Kind::Transport);
    EXPECT_EQ(sleeps, (Ms{200ms, 800ms}));
    // On a loaded machine an attempt may time out before the server has taken its delay.
    server.clear_faults();
}

// A redirect to another origin is followed without the Authorization header. The second server
// requires a token, so it answers 401, and that 401 is the error the download ends with.
TEST_F(ClientTest, RedirectToAnotherOriginDropsAuthorization) {
    FakeYouTrack files;
    FakeYouTrack server;
    server.fault("GET", "/api/files/1", Fault::redirect(files.base_url() + "/api/users/me?fields=login"));
    Client client = make_client(server);
    // The second server checks tokens too: without Authorization it answers 401.
    client_test::MemorySink sink;
    // Downloads go through `download_to` and a sink; the 401 reaches the caller as a Status error
    // carrying that code.
    ClientError e = expect_client_error([&] { (void)client.download_to("/api/files/1", sink); });
    EXPECT_EQ(e.status_code(), 401);
    ASSERT_EQ(files.requests().size(), 1u);
    EXPECT_FALSE(files.requests()[0].header("Authorization"));

    // A download URL of another origin goes without the token from the start.
    EXPECT_THROW((void)client.download_to(files.base_url() + "/api/users/me", sink), ClientError);
    // Even a URL given directly, if it names another origin, is requested without the token.
    ASSERT_EQ(files.requests().size(), 2u);
    EXPECT_FALSE(files.requests()[1].header("Authorization"));
}

// A gateway in front of the service may answer a change with a redirect to its sign-in page.
// Following 301, 302 or 303 would turn a POST into a GET (and send a DELETE on as it is) and
// take the page's 200 for the change done: such a redirect fails the change instead.
TEST_F(ClientTest, AChangeFollowsOnlyTheRedirectsThatKeepItsMethodAndBody) {
    // For POST and DELETE, a 301, 302 or 303 is not followed and fails as a Status error carrying
    // the redirect's code. The message shows the Location resolved against the base URL.
    FakeYouTrack server;
    const std::string sign_in = server.base_url() + "/sso/login?next=x";
    Client client = make_client(server);
    const Value body{{"text", "hello"}};
    for (const int status : {301, 302, 303}) {
        for (const std::string method : {"POST", "DELETE"}) {
            SCOPED_TRACE(method + " " + std::to_string(status));
            // The Location is relative, so the expected message in the check below uses `sign_in`,
            // the absolute form built from the base URL.
            server.fault(method, "/api/issues/DEMO-1/comments", Fault::redirect("/sso/login?next=x", status));
            ClientError e = expect_client_error([&] {
                if (method == "POST") client.post_ignore("/api/issues/DEMO-1/comments", body);
                else client.delete_ignore("/api/issues/DEMO-1/comments");
            });
            EXPECT_EQ(e.kind(), ClientError::Kind::Status);
            EXPECT_EQ(e.status_code(), status);
            EXPECT_EQ(e.message(), fmt::format("HTTP {} from {}/api/issues/DEMO-1/comments: redirect to {} not followed; "
                                               "the server did not confirm the change",
                                               status, server.base_url(), sign_in));
        }
    }
    // No request for the sign-in path was ever sent, across all six refused redirects.
    EXPECT_TRUE(server.requests_for("/sso").empty());
    // Reads still follow such redirects.
    server.fault("GET", "/api/users/me", Fault::redirect("/api/users/me?fields=login", 302));
    (void)client.get_json<Value>("/api/users/me");
    EXPECT_EQ(server.requests().back().target, "/api/users/me?fields=login");

    // 307 and 308 keep the method and the body, and are followed within the origin, with the
    // token. Another origin is sent nothing: its answer would not speak for the token's server.
    FakeYouTrack elsewhere(Fixture::basic(), [] {
        // This server accepts requests without a token. A refused redirect to it therefore shows
        // the client's own choice, not a 401 from the server.
        fake_youtrack::ServerOptions o;
        o.require_auth = false;
        return o;
    }());
    // Both servers answer POST /moved/comments with an empty object, so a followed redirect would
    // succeed on either one.
    for (FakeYouTrack* target : {&server, &elsewhere}) {
        target->route("POST", "/moved/comments", [](fake_youtrack::Call&) { return fake_youtrack::json_reply(Value::object()); });
    }
    // Two faults are queued for the same route: the first POST below gets the 307 and the second
    // gets the 308.
    server.fault("POST", "/api/issues/DEMO-1/comments", Fault::redirect("/moved/comments", 307));
    server.fault("POST", "/api/issues/DEMO-1/comments", Fault::redirect("/moved/comments", 308));
    client.post_ignore("/api/issues/DEMO-1/comments", body);
    client.post_ignore("/api/issues/DEMO-1/comments", body);
    // Both followed redirects arrive at the same origin as POST, with the original JSON body and
    // the same Bearer token.
    const auto here = server.requests_for("/moved/comments");
    ASSERT_EQ(here.size(), 2u);
    for (const auto& moved : here) {
        EXPECT_EQ(moved.method, "POST");
        EXPECT_EQ(moved.body, R"({"text":"hello"})");
        EXPECT_EQ(moved.header("Authorization"), "Bearer " + server.token());
    }
    // The absolute URL of the other origin, used as the Location for the 307 and 308 cases that
    // must not be followed.
    const std::string away = elsewhere.base_url() + "/moved/comments";
    for (const int status : {307, 308}) {
        for (const std::string method : {"POST", "DELETE"}) {
            SCOPED_TRACE(method + " " + std::to_string(status));
            server.fault(method, "/api/issues/DEMO-1/comments", Fault::redirect(away, status));
            ClientError e = expect_client_error([&] {
                if (method == "POST") client.post_ignore("/api/issues/DEMO-1/comments", body);
                else client.delete_ignore("/api/issues/DEMO-1/comments");
            });
            EXPECT_EQ(e.status_code(), status);
            EXPECT_EQ(e.message(), fmt::format("HTTP {} from {}/api/issues/DEMO-1/comments: redirect to {}, another "
                                               "origin, not followed; the server did not confirm the change",
                                               status, server.base_url(), away));
        }
    }
    // None of the four cross-origin redirects reached the other server.
    EXPECT_TRUE(elsewhere.requests().empty());
}

// A gateway may also serve its sign-in page at the very address of the change, under any type:
// a 2xx web page is not taken as the change done.
TEST_F(ClientTest, AChangeAnsweredWithAWebPageIsNotTakenAsDone) {
    // Here the body decides, unlike a download, where a non-empty Content-Type decides alone.
    // Markup is refused under any type or none. Under text/html, an empty body, white space only,
    // or JSON is accepted.
    struct Case {
        std::optional<std::string> content_type;
        std::string body;
        bool done;
    };
    const std::vector<Case> cases = {
        {"text/html; charset=UTF-8", "<html><form>Sign in</form></html>", false},
        {" TEXT/HTML", "<!DOCTYPE html>", false},
        {"text/html", "", true},
        {"text/html", " \r\n", true},
        {"text/html", R"({"id":"1"})", true},
        {"application/json", "<html></html>", false},
        {"text/plain", " \n<HTML lang=en>", false},
        {std::nullopt, "<!doctype html><html></html>", false},
    };
    FakeYouTrack server;
    Client client = make_client(server);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content_type.value_or("<none>") + " " + c.body);
        // With no content type in the case, the reply carries no Content-Type header at all.
        fake_youtrack::Headers headers;
        if (c.content_type) headers.emplace_back("Content-Type", *c.content_type);
        // Both routes get a fresh fault for each case, and both the POST and the DELETE are judged
        // by the same reply.
        server.fault("POST", "/api/commands", Fault::raw(200, headers, c.body));
        server.fault("DELETE", "/api/issues/DEMO-3", Fault::raw(200, headers, c.body));
        const auto post = [&] { client.post_ignore("/api/commands", Value{{"query", "tag x"}}); };
        const auto remove = [&] { client.delete_ignore("/api/issues/DEMO-3"); };
        for (const auto& change : std::vector<std::function<void()>>{post, remove}) {
            if (c.done) {
                EXPECT_NO_THROW(change());
            } else {
                ClientError e = expect_client_error(change);
                EXPECT_TRUE(e.message().ends_with(": the server answered with a web page, not YouTrack's API; it did not "
                                                  "confirm the change"))
                    << e.message();
            }
        }
    }
}

// Only YouTrack's own answer confirms a change: a gateway or a broken server may answer 200
// with an error, a text, or an empty record. The record asked for back (`id`/`idReadable` in
// `fields`) must be there, and must be the one changed where the caller knows it.
TEST_F(ClientTest, AChangeIsDoneOnlyWhenItsAnswerConfirmsIt) {
    // Ignore, Record and Upload send a POST, and Delete sends a DELETE. The rule that applies
    // depends on what the request's `fields` asked for and on the known record id.
    enum Call { Ignore, Delete, Record, Upload };
    struct Case {
        Call call;
        std::string path;    // with the query
        std::string record;  // the id of the record changed, when known
        std::string body;
        // An empty reason means the answer confirms the change and no error is expected.
        std::string reason;  // empty: confirmed
        // The default type is JSON. An empty string sends no Content-Type header at all.
        std::string content_type = "application/json;charset=UTF-8";
    };
    const std::string commands = "/api/commands";
    const std::string comments = "/api/issues/DEMO-1/comments?fields=id,text";
    const std::string state = "/api/issues/DEMO-1?fields=idReadable,customFields(name,value(name))";
    const std::string files = "/api/issues/DEMO-1/attachments?fields=id,name";
    const std::string read_only = R"({"error":"server_error","error_description":"Database is read-only"})";
    // Case examples: the readable id is compared ignoring case, so "demo-1" matches DEMO-1. A
    // database id such as 2-1 needs a top-level `id` to compare with. An error object's
    // description is quoted when it has one.
    const std::vector<Case> cases = {
        // Where nothing of the answer is kept, an empty answer or any object but an error confirms.
        {Ignore, commands, "", "", ""},
        {Ignore, commands, "", "{}", ""},
        {Delete, "/api/issues/DEMO-3", "", " ", ""},
        {Delete, "/api/issues/DEMO-3", "", R"({"$type":"Issue"})", ""},
        {Ignore, commands, "", read_only, "an error object: Database is read-only"},
        {Delete, "/api/issues/DEMO-3", "", R"({"error":"Not Found"})", "an error object: Not Found"},
        {Ignore, commands, "", R"({"error":{"code":7}})", "an error object: without a description"},
        {Ignore, commands, "", "OK", "an answer that is not JSON", "text/plain"},
        {Delete, "/api/issues/DEMO-3", "", "OK", "an answer that is not JSON", ""},
        {Ignore, commands, "", R"("OK")", "a JSON string where an object was expected"},
        {Ignore, commands, "", "[]", "a JSON list where an object was expected"},
        {Ignore, commands, "", R"({"id":"1"} trailing)", "an answer that is not JSON"},
        // The record asked for back must be there, not empty; nested ids do not count.
        {Ignore, comments, "", R"({"id":"4-17","text":"hi"})", ""},
        {Ignore, comments, "", "{}", "the answer has no id"},
        {Ignore, comments, "", R"({"id":""})", "the answer has no id"},
        {Ignore, comments, "", R"({"id":7})", "the answer has no id"},
        {Ignore, comments, "", R"({"author":{"id":"1-1"}})", "the answer has no id"},
        {Ignore, comments, "", "", "an empty answer where the record was asked for"},
        // The issue changed: named by its readable id in any case, or by its database id (which
        // an answer that carries the readable id alone does not show). A workflow may have set
        // other values than were sent.
        {Ignore, state, "DEMO-1", R"({"idReadable":"DEMO-1","customFields":[{"name":"State","value":{"name":"Submitted"}}]})", ""},
        {Ignore, state, "demo-1", R"({"idReadable":"DEMO-1"})", ""},
        {Ignore, state, "2-1", R"({"id":"2-1","idReadable":"DEMO-1"})", ""},
        {Ignore, state, "2-1", R"({"idReadable":"DEMO-1"})", "it names DEMO-1 without an id to compare with 2-1"},
        {Ignore, state, "DEMO-1", R"({"idReadable":"DEMO-2"})", "it names DEMO-2, not DEMO-1"},
        {Ignore, state, "DEMO-1", R"({"customFields":[{"idReadable":"DEMO-1"}]})", "the answer has no idReadable"},
        {Record, "/api/admin/projects/0-0/vcsRepositories/174-2?fields=id,path", "174-2", R"({"id":"174-2"})", ""},
        {Record, "/api/admin/projects/0-0/vcsRepositories/174-2?fields=id,path", "174-2", R"({"id":"174-3"})",
         "it names 174-3, not 174-2"},
        {Record, "/api/articles?fields=id,idReadable,summary", "", R"({"id":"9-1","idReadable":""})",
         "the answer has no idReadable"},
        {Record, "/api/articles?fields=id,idReadable,summary", "", "", "an empty answer where the record was asked for"},
        // An upload answers with the attachments it made.
        {Upload, files, "", R"([{"id":"8-1","name":"a.txt"}])", ""},
        {Upload, files, "", "[]", "an empty list where the new records were expected"},
        {Upload, files, "", R"({"id":"8-1"})", "a JSON object where a list was expected"},
        {Upload, files, "", R"([{"id":"8-1"},{"name":"b"}])", "the answer has no id"},
        {Upload, files, "", R"([{"id":"8-1"},null])", "a list with an entry that is not an object"},
        {Upload, files, "", "[" + read_only + "]", "an error object: Database is read-only"},
        {Upload, files, "", read_only, "an error object: Database is read-only"},
    };
    FakeYouTrack server;
    Client client = make_client(server);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.body);
        const std::string method = c.call == Delete ? "DELETE" : "POST";
        fake_youtrack::Headers headers;
        if (!c.content_type.empty()) headers.emplace_back("Content-Type", c.content_type);
        // The fault is registered on the path alone, because the part from '?' on is stripped; the
        // client still sends the full path with its query.
        server.fault(method, c.path.substr(0, c.path.find('?')), Fault::raw(200, headers, c.body));
        const auto change = [&] {
            switch (c.call) {
                // The third argument is the id of the record being changed. When it is empty, only
                // the presence of the requested id is checked.
                case Ignore: client.post_ignore(c.path, Value{{"query", "x"}}, c.record); break;
                case Delete: client.delete_ignore(c.path); break;
                case Record: (void)client.post_json<Value>(c.path, Value::object(), c.record); break;
                case Upload: (void)client.post_multipart_json<Value>(c.path, {{"file", "a.txt", "a"}}); break;
            }
        };
        if (c.reason.empty()) {
            EXPECT_NO_THROW(change());
            continue;
        }
        ClientError e = expect_client_error(change);
        // A 200 answer that does not confirm the change is its own kind, Unconfirmed. The message
        // repeats the method, full URL and reason, and warns that the change may not have been
        // made.
        EXPECT_EQ(e.kind(), ClientError::Kind::Unconfirmed);
        EXPECT_EQ(e.message(), fmt::format("the server's answer to {} {}{} is not YouTrack's confirmation ({}); the "
                                           "change may not have been made",
                                           method, server.base_url(), c.path, c.reason));
    }
    // Exactly one request per case: an unconfirmed change is never sent again.
    EXPECT_EQ(server.requests().size(), cases.size());
}

TEST_F(ClientTest, DownloadReportsUrlBytesAndContentType) {
    FakeYouTrack server;
    server.fault("GET", "/api/files/a", Fault::raw(200, {{"Content-Type", "text/plain"}}, "hello"));
    // This Content-Type holds non-ASCII bytes (UTF-8 for ä). It is reported as absent while the
    // body is still delivered.
    server.fault("GET", "/api/files/b", Fault::raw(200, {{"Content-Type", "text/pl\xC3\xA4in"}}, "bytes"));
    Client client = make_client(server);
    client_test::MemorySink a_sink;
    auto a = client.download_to("api/files/a", a_sink);
    EXPECT_EQ(a.url, server.base_url() + "/api/files/a");
    EXPECT_EQ(a_sink.bytes, "hello");
    EXPECT_EQ(a.size, 5u);
    EXPECT_EQ(a.content_type, "text/plain");
    EXPECT_EQ(server.requests().back().header("Accept"), "*/*");
    client_test::MemorySink b_sink;
    auto b = client.download_to("/api/files/b", b_sink);
    EXPECT_FALSE(b.content_type);
    EXPECT_EQ(b.size, 5u);
    EXPECT_EQ(b_sink.bytes, "bytes");
}

// An upload is one multipart part named "file", with no Content-Type of its own. A double quote in
// the file name goes out as %22.
TEST_F(ClientTest, MultipartUploadCarriesOneFilePart) {
    FakeYouTrack server;
    server.fault("POST", "/api/issues/DEMO-1/attachments",
                 Fault::raw(200, {{"Content-Type", "application/json"}}, R"([{"id":"1"}])"));
    Client client = make_client(server);
    // The length is given because the content holds a NUL byte, followed by CR LF and "--x", which
    // must arrive unchanged inside the part.
    const std::string content("a\0b\r\n--x", 8);
    auto answer = client.post_multipart_json<Value>("/api/issues/DEMO-1/attachments",
                                                    {{"file", "re\"port.txt", content}});
    EXPECT_EQ(answer[0]["id"], "1");
    auto req = server.requests().back();
    ASSERT_TRUE(req.header("Content-Type"));
    EXPECT_TRUE(req.header("Content-Type")->starts_with("multipart/form-data; boundary="));
    ASSERT_EQ(req.parts.size(), 1u);
    EXPECT_EQ(req.parts[0].name, "file");
    EXPECT_EQ(req.parts[0].filename, "re%22port.txt");
    EXPECT_EQ(req.parts[0].content, content);
    EXPECT_EQ(req.parts[0].content_type, "");
}

// One handle serves every request of a client; nothing of one request (method, body, content
// type) may reach the next.
TEST_F(ClientTest, EachRequestOnTheSharedHandleSendsOnlyItsOwnMethodAndBody) {
    // POST, GET and DELETE alternate on the one handle. After a POST, the GET and DELETE requests
    // must carry no Content-Type, no Content-Length and no body, and no request may carry Expect.
    FakeYouTrack server;
    Client client = make_client(server);
    const Value command{{"query", "tag x"}, {"issues", Value::array({{{"idReadable", "DEMO-1"}}})}};
    // The fake may answer some of these requests with errors, so any ClientError is swallowed.
    const auto quietly = [](auto&& request) {
        try {
            request();
        } catch (const ClientError&) {
            // Only what was sent matters here, not how the fake answered it.
        }
    };
    quietly([&] { client.post_ignore("/api/commands", command); });
    quietly([&] { (void)client.get_json<Value>("/api/users/me?fields=login"); });
    quietly([&] { client.delete_ignore("/api/issues/DEMO-1/comments/9-9"); });
    quietly([&] { client.post_ignore("/api/commands", command); });
    quietly([&] { client.delete_ignore("/api/issues/DEMO-1/comments/9-9"); });
    quietly([&] { (void)client.get_json<Value>("/api/users/me?fields=login"); });

    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 6u);
    const char* methods[] = {"POST", "GET", "DELETE", "POST", "DELETE", "GET"};
    for (std::size_t i = 0; i < reqs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reqs[i].method, methods[i]);
        EXPECT_EQ(reqs[i].header("Authorization"), "Bearer " + server.token());
        EXPECT_EQ(reqs[i].header("Accept"), "application/json");
        EXPECT_FALSE(reqs[i].header("Expect"));
        if (reqs[i].method == "POST") {
            EXPECT_EQ(reqs[i].header("Content-Type"), "application/json");
            EXPECT_EQ(reqs[i].body, R"({"query":"tag x","issues":[{"idReadable":"DEMO-1"}]})");
        } else {
            EXPECT_FALSE(reqs[i].header("Content-Type"));
            EXPECT_FALSE(reqs[i].header("Content-Length"));
            EXPECT_EQ(reqs[i].body, "");
        }
    }
    // Five connections: one shared by the two reads, plus one for each of the two POSTs and two
    // DELETEs.
    EXPECT_EQ(client.connections_opened(), 5);  // the reads' one, and one for each of the four changes
}

}  // namespace
