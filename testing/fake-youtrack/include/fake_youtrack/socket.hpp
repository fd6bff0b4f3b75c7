#pragma once
// A TCP socket on the loopback interface, the same on Linux (POSIX sockets) and on Windows
// (Winsock, started once on first use): for the raw servers of the tests that answer what no
// HTTP library would.
//
//   auto listener = fake_youtrack::Socket::listen_loopback();      // 127.0.0.1, a free port
//   ... connect to listener.local_port() ...
//   fake_youtrack::Socket conn = listener.accept();
//   char buffer[4096];
//   if (conn.wait_readable(2s)) n = conn.receive(buffer, sizeof buffer);
//   conn.send_all("HTTP/1.1 200 OK\r\n...");
//   conn.shutdown_write();                                       // closed when conn goes
//
// Writing to a peer that has gone reports a failure; it never raises SIGPIPE.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fake_youtrack {

class Socket {
public:
    Socket() = default;
    // Takes over a socket: an int descriptor on Linux, a SOCKET on Windows.
    explicit Socket(std::intptr_t handle) : handle_(handle) {}
    Socket(Socket&& other) noexcept : handle_(other.release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { close(); }

    // A socket listening on 127.0.0.1 at a port the system picks; throws std::runtime_error.
    static Socket listen_loopback(int backlog = 16);
    // A socket connected to 127.0.0.1:port; throws std::runtime_error.
    static Socket connect_loopback(int port);

    explicit operator bool() const { return handle_ != invalid; }
    std::intptr_t handle() const { return handle_; }
    std::intptr_t release() {
        const std::intptr_t h = handle_;
        handle_ = invalid;
        return h;
    }
    int local_port() const;  // 0 when unknown

    // The next connection of a listening socket; an empty Socket when accepting fails.
    Socket accept() const;
    // Whether reading would not block (data, the peer's end, or an error) within `timeout`.
    bool wait_readable(std::chrono::milliseconds timeout) const;
    // Bytes read (> 0), 0 at the peer's end, < 0 on an error.
    std::ptrdiff_t receive(char* buffer, std::size_t size) const;
    // Bytes written (> 0), or <= 0 when the peer is gone or on an error.
    std::ptrdiff_t send_some(std::string_view bytes) const;
    // Writes everything; false when the peer is gone or on an error.
    bool send_all(std::string_view bytes) const;
    void shutdown_write() const;
    void shutdown_both() const;
    void close();

private:
    // A new TCP socket not inherited by child processes (invalid when none could be made).
    static Socket tcp();
    static constexpr std::intptr_t invalid = -1;
    std::intptr_t handle_ = invalid;
};

}  // namespace fake_youtrack
