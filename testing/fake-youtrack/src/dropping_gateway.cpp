/*
 * Sits between a client and a loopback HTTP server and, for the requests a DropRule picks, lets
 * the server handle the request but closes the client's connection instead of passing the answer
 * on. An acceptor thread polls the listener and starts one relay thread per client connection.
 * Each relay reads whole messages, forwards every request over its own server connection and
 * returns the answer. All loops wake every 50 ms to check the shared `stopping` flag, which the
 * destructor sets before joining the threads.
 */
#include "fake_youtrack/dropping_gateway.hpp"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "fake_youtrack/socket.hpp"

namespace fake_youtrack {
namespace {

using namespace std::chrono_literals;

std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The value of a header in a message head, by its lower-case name.
std::optional<std::string> header_of(const std::string& head, const std::string& name) {
    // Starts at the first line break, so the request or status line is skipped. `name` must
    // already be lower-case, because only the header's name is lowered. For "Content-Length:  5"
    // the result is "5", and when a name repeats the first header wins.
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
        const std::size_t end = head.find("\r\n", at + 2);
        const std::string line = head.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
        const auto colon = line.find(':');
        if (colon != std::string::npos && lower(line.substr(0, colon)) == name) {
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            return value;
        }
        at = end;
    }
    return std::nullopt;
}

}  // namespace

struct DroppingGateway::Impl {
    int server_port = 0;
    DropRule drop;
    Socket listener;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> connections{0};
    std::atomic<int> dropped{0};
    std::mutex mutex;
    std::vector<std::thread> threads;
    std::thread acceptor;

    // One whole message (head and body, by its Content-Length) from `from`, with what was read
    // past it left in `buffer`; nothing when the peer closed first or the gateway stops.
    std::optional<std::string> read_message(const Socket& from, std::string& buffer) const {
        std::size_t head_end;
        // The body is counted by Content-Length, so a message without that header ends at its
        // head. Bytes of a following message stay in `buffer` for the next call.
        while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos)
            if (!receive_more(from, buffer)) return std::nullopt;
        const std::string head = buffer.substr(0, head_end + 4);
        const std::size_t length = std::strtoull(header_of(head, "content-length").value_or("0").c_str(), nullptr, 10);
        while (buffer.size() < head.size() + length)
            if (!receive_more(from, buffer)) return std::nullopt;
        std::string message = buffer.substr(0, head.size() + length);
        buffer.erase(0, message.size());
        return message;
    }

    bool receive_more(const Socket& from, std::string& buffer) const {
        char chunk[16384];
        // Waits in 50 ms slices instead of blocking in receive, so a stopping gateway is noticed.
        // Returns false at the peer's end, on an error or on stop.
        while (!stopping) {
            if (!from.wait_readable(50ms)) continue;
            const std::ptrdiff_t n = from.receive(chunk, sizeof chunk);
            if (n <= 0) return false;
            buffer.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
        return false;
    }

    void relay(Socket client) {
        Socket server;
        std::string from_client, from_server;
        while (auto request = read_message(client, from_client)) {
            // The server connection is opened on the first request and kept for later ones, so
            // each client connection has one server connection. Failing to connect ends the relay.
            if (!server) {
                try {
                    server = Socket::connect_loopback(server_port);
                } catch (const std::exception&) {
                    return;
                }
            }
            if (!server.send_all(*request)) return;
            const auto answer = read_message(server, from_server);
            if (!answer) return;
            // The method is the text before the first space, and the target is what lies between
            // the first and the last space: "GET /api/issues?top=1 HTTP/1.1" gives "GET" and
            // "/api/issues?top=1".
            const std::string line = request->substr(0, request->find("\r\n"));
            const auto space = line.find(' ');
            const std::string method = line.substr(0, space);
            const std::string target = line.substr(space + 1, line.rfind(' ') - space - 1);
            // The rule is asked only after the server has answered, so a dropped request has still
            // taken effect there. The client just sees its connection closed with no answer.
            if (drop(method, target)) {
                ++dropped;
                client.shutdown_both();
                return;
            }
            if (!client.send_all(*answer)) return;
        }
    }

    void accept_loop() {
        while (!stopping) {
            if (!listener.wait_readable(50ms)) continue;
            Socket conn = listener.accept();
            if (!conn) continue;
            ++connections;
            std::lock_guard lock(mutex);
            threads.emplace_back([this, c = std::move(conn)]() mutable { relay(std::move(c)); });
        }
    }
};

DroppingGateway::DroppingGateway(int server_port, DropRule drop) : impl_(std::make_unique<Impl>()) {
    impl_->server_port = server_port;
    impl_->drop = std::move(drop);
    try {
        impl_->listener = Socket::listen_loopback(16);
    } catch (const std::exception&) {
        throw std::runtime_error("dropping gateway: cannot listen on 127.0.0.1");
    }
    impl_->port = impl_->listener.local_port();
    // The listener is bound before the acceptor starts, so the port and base_url() are valid once
    // the constructor returns.
    impl_->acceptor = std::thread([impl = impl_.get()] { impl->accept_loop(); });
}

DroppingGateway::~DroppingGateway() {
    // Set first, so every polling loop exits within about 50 ms. The acceptor is joined before the
    // relays, so no thread is added to the list while it is being joined.
    impl_->stopping = true;
    impl_->acceptor.join();
    for (auto& t : impl_->threads) t.join();
}

std::string DroppingGateway::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

int DroppingGateway::connections() const { return impl_->connections; }

int DroppingGateway::dropped() const { return impl_->dropped; }

}  // namespace fake_youtrack
