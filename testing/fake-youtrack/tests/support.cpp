/*
 * Opens a loopback connection, sends a request verbatim and collects the reply. raw_exchange_reads
 * keeps each socket read as a separate piece and stops on a timeout, a close or an error.
 * raw_exchange joins those pieces into one string.
 */
#include "support.hpp"

#include <chrono>

#include "fake_youtrack/socket.hpp"

namespace fake_youtrack::testing {

std::vector<std::string> raw_exchange_reads(int port, const std::string& request, int timeout_ms) {
    Socket s = Socket::connect_loopback(port);
    s.send_all(request);
    std::vector<std::string> out;
    char buf[4096];
    for (;;) {
        if (!s.wait_readable(std::chrono::milliseconds(timeout_ms))) break;
        auto n = s.receive(buf, sizeof(buf));
        // A return of zero means the peer closed and a negative one means an error; both end the
        // exchange.
        if (n <= 0) break;
        out.emplace_back(buf, static_cast<std::size_t>(n));
    }
    return out;
}

std::string raw_exchange(int port, const std::string& request, int timeout_ms) {
    std::string out;
    for (const auto& piece : raw_exchange_reads(port, request, timeout_ms)) out += piece;
    return out;
}

}  // namespace fake_youtrack::testing
