#include "fake_youtrack/raw_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace fake_youtrack {

struct RawServer::Impl {
    std::string response;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::vector<std::string> heads;
    std::thread thread;

    void serve() {
        while (!stopping) {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0) continue;
            std::string head;
            char buffer[4096];
            while (head.find("\r\n\r\n") == std::string::npos) {
                pollfd c{fd, POLLIN, 0};
                if (::poll(&c, 1, 2000) <= 0) break;
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0) break;
                head.append(buffer, static_cast<std::size_t>(n));
            }
            {
                std::lock_guard lock(mutex);
                heads.push_back(head.substr(0, head.find("\r\n\r\n")));
            }
            std::string_view rest = response;
            while (!rest.empty()) {
                const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
                if (n <= 0) break;
                rest.remove_prefix(static_cast<std::size_t>(n));
            }
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
        }
    }
};

RawServer::RawServer(std::string response) : impl_(std::make_unique<Impl>()) {
    impl_->response = std::move(response);
    impl_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (impl_->listener < 0 || ::bind(impl_->listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(impl_->listener, 16) != 0 ||
        ::getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (impl_->listener >= 0) ::close(impl_->listener);
        throw std::runtime_error("raw server: cannot listen on 127.0.0.1");
    }
    impl_->port = ntohs(addr.sin_port);
    impl_->thread = std::thread([impl = impl_.get()] { impl->serve(); });
}

RawServer::~RawServer() {
    impl_->stopping = true;
    impl_->thread.join();
    ::close(impl_->listener);
}

std::string RawServer::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

int RawServer::port() const { return impl_->port; }

std::vector<std::string> RawServer::heads() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->heads;
}

std::string raw_response(const std::vector<std::string>& headers, const std::string& body) {
    std::string out = "HTTP/1.1 200 OK\r\n";
    for (const auto& h : headers) out += h + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    return out + body;
}

}  // namespace fake_youtrack
