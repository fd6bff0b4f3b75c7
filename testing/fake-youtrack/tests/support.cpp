#include "support.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace fake_youtrack::testing {

std::vector<std::string> raw_exchange_reads(int port, const std::string& request, int timeout_ms) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) throw std::runtime_error("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(s);
        throw std::runtime_error("connect");
    }
    std::size_t sent = 0;
    while (sent < request.size()) {
        auto n = ::send(s, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::vector<std::string> out;
    char buf[4096];
    for (;;) {
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) break;
        auto n = ::recv(s, buf, sizeof(buf), 0);
        if (n <= 0) break;
        out.emplace_back(buf, static_cast<std::size_t>(n));
    }
    ::close(s);
    return out;
}

std::string raw_exchange(int port, const std::string& request, int timeout_ms) {
    std::string out;
    for (const auto& piece : raw_exchange_reads(port, request, timeout_ms)) out += piece;
    return out;
}

}  // namespace fake_youtrack::testing
