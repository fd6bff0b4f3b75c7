#pragma once
// Helpers of the fake server's own tests.
#include <string>
#include <vector>

#include <httplib.h>

#include "fake_youtrack/server.hpp"

namespace fake_youtrack::testing {

// Sends `request` verbatim on a new connection and returns everything the server sends
// until it closes the connection (or `timeout_ms` passes without data).
std::string raw_exchange(int port, const std::string& request, int timeout_ms = 5000);
// The same exchange as the pieces each read from the socket returned, in order.
std::vector<std::string> raw_exchange_reads(int port, const std::string& request, int timeout_ms = 5000);

// A keep-alive client with the fixture's token.
inline httplib::Headers auth(const FakeYouTrack& server) {
    return {{"Authorization", "Bearer " + server.token()}};
}

inline json parse(const httplib::Result& res) { return json::parse(res->body); }

}  // namespace fake_youtrack::testing
