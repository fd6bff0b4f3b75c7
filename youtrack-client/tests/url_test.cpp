/*
 * Unit tests of the URL and text helpers, run without a server. They cover how
 * resolve_youtrack_url joins a target onto a base, how parse_url classifies and normalizes hosts
 * and builds origins, percent encoding and path_segment's refusal of dot segments, the messages
 * and error chains of ApiError, and lossy UTF-8 repair. Most tests are table-driven and stream the
 * failing case into the assertion message.
 */
#include <gtest/gtest.h>

#include "youtrack_client/api.hpp"
#include "youtrack_client/client.hpp"
#include "youtrack_client/text.hpp"
#include "youtrack_client/url.hpp"

using youtrack_client::client::resolve_youtrack_url;

TEST(ResolveYoutrackUrl, Table) {
    struct Case {
        const char* base;
        const char* target;
        const char* want;
    };
    const Case cases[] = {
        {"https://yt.example.com/youtrack", "/youtrack/api/files/1", "https://yt.example.com/youtrack/api/files/1"},
        {"https://yt.example.com/youtrack/", "/youtrack/api/files/1", "https://yt.example.com/youtrack/api/files/1"},
        {"https://yt.example.com/youtrack", "/api/files/1", "https://yt.example.com/youtrack/api/files/1"},
        {"https://yt.example.com/youtrack", "api/files/1", "https://yt.example.com/youtrack/api/files/1"},
        {"https://yt.example.com/youtrack", "/youtrackx/a", "https://yt.example.com/youtrack/youtrackx/a"},
        {"https://yt.example.com/youtrack", "/youtrack", "https://yt.example.com/youtrack"},
        {"https://yt.example.com/youtrack", "https://cdn.example.net/f?x=1", "https://cdn.example.net/f?x=1"},
        {"https://yt.example.com/youtrack", "HTTP://other/x", "https://yt.example.com/youtrack/HTTP://other/x"},
        {"https://yt.example.com:443/", "/api/x", "https://yt.example.com/api/x"},
        {"https://yt.example.com:8443/ctx/", "/ctx", "https://yt.example.com:8443/ctx"},
        {"https://user:pw@YT.Example.com/a?q=1#f", "/b", "https://yt.example.com/a/b"},
        {"yt.example.com", "x", "yt.example.com/x"},
        {"https://yt.example.com", "", "https://yt.example.com/"},
        {"http://127.0.0.1:8080", "/api/files/2", "http://127.0.0.1:8080/api/files/2"},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve_youtrack_url(c.base, c.target), c.want) << c.base << " + " << c.target;
}

TEST(ParseUrl, HostKindsAndOrigins) {
    using youtrack_client::HostKind;
    struct Case {
        const char* url;
        HostKind kind;
        const char* host;
        const char* origin;
    };
    // Hosts come out normalized: lowercased, the default port dropped from the origin, the hex
    // short IPv4 form expanded to dotted decimal, IPv6 compressed and lowercased in brackets, and
    // a Unicode domain in its xn-- form.
    const Case cases[] = {
        {"https://YouTrack.Example.com:443/x", HostKind::Domain, "youtrack.example.com", "https://youtrack.example.com"},
        {"http://10.0.0.1:8080", HostKind::Ipv4, "10.0.0.1", "http://10.0.0.1:8080"},
        {"http://0x7f.1/", HostKind::Ipv4, "127.0.0.1", "http://127.0.0.1"},
        {"https://[2001:DB8:0:0:0:0:0:1]/", HostKind::Ipv6, "[2001:db8::1]", "https://[2001:db8::1]"},
        {"https://bücher.example/", HostKind::Domain, "xn--bcher-kva.example", "https://xn--bcher-kva.example"},
    };
    for (const auto& c : cases) {
        auto u = youtrack_client::parse_url(c.url);
        ASSERT_TRUE(u) << c.url;
        EXPECT_EQ(u->host_kind, c.kind) << c.url;
        EXPECT_EQ(u->host, c.host) << c.url;
        EXPECT_EQ(u->origin(), c.origin) << c.url;
    }
    // Refused inputs: empty text, no scheme, no host, a space in the host, a port above 65535, and
    // a scheme starting with a digit.
    for (const char* bad : {"", "example.com", "https://", "http://a b/", "https://x:99999/", "1http://x"})
        EXPECT_FALSE(youtrack_client::parse_url(bad)) << bad;
}

TEST(PathRules, PercentEncodingAndUnsafeSegments) {
    EXPECT_EQ(youtrack_client::percent_encode("P-1"), "P-1");
    // Letters, digits, hyphen, tilde, dot and underscore pass through. Slash, space, colon and
    // hash are escaped, and non-ASCII text is escaped byte by byte from its UTF-8 form.
    EXPECT_EQ(youtrack_client::percent_encode("a b/c"), "a%20b%2Fc");
    EXPECT_EQ(youtrack_client::percent_encode("for:me #Unresolved"), "for%3Ame%20%23Unresolved");
    EXPECT_EQ(youtrack_client::percent_encode("é~._"), "%C3%A9~._");
    using youtrack_client::api::ApiError;
    // Each of these throws Invalid, while "..." is an ordinary name and passes unchanged.
    for (const char* bad : {"", ".", ".."}) {
        try {
            (void)youtrack_client::api::path_segment(bad);
            ADD_FAILURE() << "accepted '" << bad << "'";
        } catch (const ApiError& e) {
            EXPECT_EQ(e.kind(), ApiError::Kind::Invalid);
        }
    }
    EXPECT_EQ(youtrack_client::api::path_segment("..."), "...");
}

TEST(ApiErrorText, VariantsAndTransparency) {
    using youtrack_client::api::ApiError;
    using youtrack_client::client::ClientError;
    EXPECT_EQ(ApiError::board_not_found("Main Board").message(), "board 'Main Board' not found");
    EXPECT_EQ(ApiError::sprint_not_found("S1", "Main Board").message(), "sprint 'S1' not found on board 'Main Board'");
    EXPECT_EQ(ApiError::invalid("summary is required").message(), "summary is required");

    // A status error's chain has a single entry, the HTTP line with the response body.
    const ApiError status = ApiError::client(ClientError::status(404, "http://h/api/x", "{\"error\":\"nf\"}"));
    EXPECT_EQ(youtrack_client::error_chain(status),
              (std::vector<std::string>{"HTTP 404 from http://h/api/x: {\"error\":\"nf\"}"}));
    // A transport error's chain adds its cause as a second entry after the summary line.
    const ApiError transport = ApiError::client(ClientError::transport("http://h/api/x", "Connection refused"));
    EXPECT_EQ(youtrack_client::error_chain(transport),
              (std::vector<std::string>{"transport error to http://h/api/x: Connection refused", "Connection refused"}));
    // debug_string gives the variant name with its arguments quoted, in order.
    EXPECT_EQ(ApiError::sprint_not_found("S1", "B").debug_string(), "SprintNotFound(\"S1\", \"B\")");
}

TEST(Utf8Lossy, ReplacesBrokenSequences) {
    EXPECT_EQ(youtrack_client::utf8_lossy("ok \xC3\xA9"), "ok \xC3\xA9");
    EXPECT_EQ(youtrack_client::utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    // An incomplete sequence at the end gives a single replacement character, not one per byte.
    EXPECT_EQ(youtrack_client::utf8_lossy("\xE2\x82"), "\xEF\xBF\xBD");
    // A surrogate encoding is three maximal bad subparts, as the Unicode standard counts them.
    EXPECT_EQ(youtrack_client::utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}
