#include "fake_youtrack/socket.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>

namespace fake_youtrack {

namespace {

#ifdef _WIN32
using native_socket = SOCKET;
using native_length = int;

// Winsock is started once for the process and left running: sockets may be used until exit.
void start_winsock() {
    // A function-local static is initialised once even when several threads get here at the same
    // time; a failed start is remembered, so every later call throws too.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw std::runtime_error("cannot start Winsock");
}

// Returns what the poll call returns: a positive count when the socket is ready, 0 on timeout and
// a negative value on error.
int poll_one(native_socket s, short events, int timeout_ms) {
    WSAPOLLFD p{s, events, 0};
    return ::WSAPoll(&p, 1, timeout_ms);
}

int close_native(native_socket s) { return ::closesocket(s); }
constexpr int shut_write = SD_SEND;
constexpr int shut_both = SD_BOTH;
constexpr int send_flags = 0;
#else
using native_socket = int;
using native_length = socklen_t;

void start_winsock() {}

int poll_one(native_socket s, short events, int timeout_ms) {
    pollfd p{s, events, 0};
    return ::poll(&p, 1, timeout_ms);
}

int close_native(native_socket s) { return ::close(s); }
constexpr int shut_write = SHUT_WR;
constexpr int shut_both = SHUT_RDWR;
// MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE, which
// would end the process.
constexpr int send_flags = MSG_NOSIGNAL;
#endif

native_socket native(std::intptr_t handle) { return static_cast<native_socket>(handle); }

}  // namespace

// The self-move check matters: without it close() would drop this socket's own handle before
// release() could take it.
Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.release();
    }
    return *this;
}

Socket Socket::tcp() {
    start_winsock();
#ifdef _WIN32
    return Socket(static_cast<std::intptr_t>(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)));
#else
    // SOCK_CLOEXEC keeps child processes from inheriting the socket.
    return Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
#endif
}

Socket Socket::listen_loopback(int backlog) {
    Socket s = Socket::tcp();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr stays zero, so the system chooses one; a local_port() of 0 counts as a
    // failure because callers could not learn where to connect.
    if (!s || ::bind(native(s.handle_), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(native(s.handle_), backlog) != 0 || s.local_port() == 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    return s;
}

Socket Socket::connect_loopback(int port) {
    Socket s = Socket::tcp();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!s || ::connect(native(s.handle_), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
    }
    return s;
}

int Socket::local_port() const {
    sockaddr_in addr{};
    native_length length = sizeof addr;
    // Returns 0 for an empty socket or a failed lookup, which listen_loopback relies on.
    if (!*this || ::getsockname(native(handle_), reinterpret_cast<sockaddr*>(&addr), &length) != 0) return 0;
    return ntohs(addr.sin_port);
}

Socket Socket::accept() const {
#ifdef _WIN32
    const native_socket s = ::accept(native(handle_), nullptr, nullptr);
    return s == INVALID_SOCKET ? Socket() : Socket(static_cast<std::intptr_t>(s));
#else
    return Socket(::accept4(native(handle_), nullptr, nullptr, SOCK_CLOEXEC));
#endif
}

bool Socket::wait_readable(std::chrono::milliseconds timeout) const {
    // poll takes its timeout as an int, so the value is clamped to 0..INT_MAX. A negative timeout
    // therefore becomes a check that does not wait, not the infinite wait that poll would give it.
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT_MAX);
    return poll_one(native(handle_), POLLIN, static_cast<int>(ms)) > 0;
}

std::ptrdiff_t Socket::receive(char* buffer, std::size_t size) const {
    // The length is capped at INT_MAX because Winsock takes an int; larger buffers just get a
    // partial read. The result is the byte count, 0 when the peer closed, negative on error.
    const int n = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
    return ::recv(native(handle_), buffer, n, 0);
}

std::ptrdiff_t Socket::send_some(std::string_view bytes) const {
    const int n = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
    return ::send(native(handle_), bytes.data(), n, send_flags);
}

bool Socket::send_all(std::string_view bytes) const {
    while (!bytes.empty()) {
        const std::ptrdiff_t n = send_some(bytes);
        // A zero or negative send stops the loop and returns false, with no way for the caller to
        // tell how much was already sent.
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Half-closes the connection: the peer sees the end of the stream while this side can still read.
void Socket::shutdown_write() const {
    if (*this) ::shutdown(native(handle_), shut_write);
}

void Socket::shutdown_both() const {
    if (*this) ::shutdown(native(handle_), shut_both);
}

void Socket::close() {
    if (*this) close_native(native(release()));
}

}  // namespace fake_youtrack
