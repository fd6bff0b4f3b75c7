#include "fake_youtrack/raw_server.hpp"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "fake_youtrack/socket.hpp"

namespace fake_youtrack {

using namespace std::chrono_literals;

// `response` and `port` are set in the constructor before the thread starts and are never changed
// after that, so they are read without the lock. The mutex guards only `heads`. `stopping` is
// atomic because the destructor writes it from another thread.
struct RawServer::Impl {
    std::string response;
    Socket listener;
    int port = 0;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::vector<std::string> heads;
    std::thread thread;

    void serve() {
        while (!stopping) {
            // The 50 ms wait bounds how long the loop can miss a change to `stopping`, which in
            // turn bounds how long the destructor's join waits on an idle server.
            if (!listener.wait_readable(50ms)) continue;
            Socket conn = listener.accept();
            if (!conn) continue;
            std::string head;
            char buffer[4096];
            // Reads in 4096-byte pieces until the head terminator appears. A silent or closed peer
            // ends the read early, and the partial text (possibly empty) is still recorded.
            while (head.find("\r\n\r\n") == std::string::npos) {
                if (!conn.wait_readable(2000ms)) break;
                const std::ptrdiff_t n = conn.receive(buffer, sizeof buffer);
                if (n <= 0) break;
                head.append(buffer, static_cast<std::size_t>(n));
            }
            {
                std::lock_guard lock(mutex);
                // Body bytes that came in the same read are cut off. A head with no terminator,
                // where find gives npos, is kept whole.
                heads.push_back(head.substr(0, head.find("\r\n\r\n")));
            }
            conn.send_all(response);
            // Closing the write side marks the end of the reply for clients that read until EOF.
            // This matches the "Connection: close" that raw_response writes.
            conn.shutdown_write();
        }
    }
};

// Any exception from opening the listener is replaced by one fixed runtime_error, so callers see a
// single message.
RawServer::RawServer(std::string response) : impl_(std::make_unique<Impl>()) {
    impl_->response = std::move(response);
    try {
        impl_->listener = Socket::listen_loopback(16);
    } catch (const std::exception&) {
        throw std::runtime_error("raw server: cannot listen on 127.0.0.1");
    }
    impl_->port = impl_->listener.local_port();
    // The thread gets the raw Impl pointer. That pointer stays valid because the destructor joins
    // the thread before impl_ is destroyed.
    impl_->thread = std::thread([impl = impl_.get()] { impl->serve(); });
}

// The join can wait up to about 50 ms on an idle server, or longer while a connection's head is
// still being read.
RawServer::~RawServer() {
    impl_->stopping = true;
    impl_->thread.join();
}

std::string RawServer::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

int RawServer::port() const { return impl_->port; }

std::vector<std::string> RawServer::heads() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->heads;
}

// Headers come without CRLF, and Content-Length and Connection are always appended. For example,
// {"X-A: 1"} with body "hi" gives "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 2\r\nConnection:
// close\r\n\r\nhi".
std::string raw_response(const std::vector<std::string>& headers, const std::string& body) {
    std::string out = "HTTP/1.1 200 OK\r\n";
    for (const auto& h : headers) out += h + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    return out + body;
}

}  // namespace fake_youtrack
