// The fake's file transfers: multipart bodies it cannot read are refused, paced and stalled
// answers, and the byte-exact raw server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "fake_youtrack/raw_server.hpp"
#include "fake_youtrack/server.hpp"
#include "support.hpp"

namespace fake_youtrack {
namespace {

using namespace std::chrono_literals;

// Builds the request by hand so the multipart bytes reach the server unchanged, with boundary XyZ
// and Content-Length taken from the body. With Connection: close, the answer is complete once the
// server closes.
std::string upload(const FakeYouTrack& server, const std::string& body) {
    return fake_youtrack::testing::raw_exchange(
        server.port(), "POST /api/issues/DEMO-1/attachments?fields=id,"
                       "name HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                           server.token() + "\r\nContent-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

// The three bad bodies are a part with no closing delimiter, a body under the wrong boundary
// (substr(7) drops the seven characters of "--XyZ\r\n"), and a closing delimiter with no part.
// Refused uploads are still recorded, so four requests are expected. Only the first has a parsed
// part, whose content excludes the CRLF before the delimiter.
TEST(FakeAttachments, MultipartBodiesAreReadStrictly) {
    FakeYouTrack server;
    const std::string part = "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.bin\"\r\n\r\n\x01\x02\r\n";
    EXPECT_TRUE(upload(server, part + "--XyZ--\r\n").starts_with("HTTP/1.1 200")) << "a complete body";
    for (const std::string& bad : {part, "--Other\r\n" + part.substr(7) + "--Other--\r\n", std::string("--XyZ--\r\n")}) {
        const std::string answer = upload(server, bad);
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 400")) << answer;
        EXPECT_NE(answer.find("Malformed multipart/form-data body"), std::string::npos) << answer;
    }
    const auto uploads = server.requests_for("/api/issues/DEMO-1/attachments");
    ASSERT_EQ(uploads.size(), 4u);
    ASSERT_EQ(uploads[0].parts.size(), 1u);
    EXPECT_EQ(uploads[0].parts[0].content, "\x01\x02");
}

// Counts reads that arrive after the head terminator has been seen. At least two such reads show
// the paced body came in several pieces. The stalled answer announces Content-Length 100 but sends
// only "abc", and the test checks that the bytes end right after those three.
TEST(FakeAttachments, PacedAndStalledAnswers) {
    FakeYouTrack server;
    server.fault("GET", "/api/files/slow", Fault::paced("abcdef", 2, 100ms));
    const auto reads = fake_youtrack::testing::raw_exchange_reads(
        server.port(), "GET /api/files/slow HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    std::string slow;
    std::size_t body_reads = 0;
    for (const auto& piece : reads) {
        if (slow.find("\r\n\r\n") != std::string::npos) ++body_reads;  // read after the head was whole
        slow += piece;
    }
    EXPECT_TRUE(slow.ends_with("\r\n\r\nabcdef")) << slow;
    EXPECT_GE(body_reads, 2u) << "the body came in one piece after the head: " << slow;

    server.fault("GET", "/api/files/stuck", Fault::stalled("abc", 100));
    const std::string stuck = fake_youtrack::testing::raw_exchange(
        server.port(), "GET /api/files/stuck HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 300);
    EXPECT_NE(stuck.find("Content-Length: 100"), std::string::npos) << stuck;
    EXPECT_TRUE(stuck.ends_with("\r\n\r\nabc")) << stuck;
}

// The server adds Content-Length 6 for "<html>" and Connection: close, and records each request
// head without its terminating blank line.
TEST(FakeAttachments, RawServerSendsExactlyWhatItIsGiven) {
    RawServer raw(raw_response({"X-One: 1"}, "<html>"));
    const std::string answer =
        fake_youtrack::testing::raw_exchange(raw.port(), "GET /f?sign=1 HTTP/1.1\r\nHost: x\r\nAuthorization: y\r\n\r\n");
    EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nX-One: 1\r\nContent-Length: 6\r\nConnection: close\r\n\r\n<html>");
    ASSERT_EQ(raw.heads().size(), 1u);
    EXPECT_EQ(raw.heads()[0], "GET /f?sign=1 HTTP/1.1\r\nHost: x\r\nAuthorization: y");
}

}  // namespace
}  // namespace fake_youtrack
