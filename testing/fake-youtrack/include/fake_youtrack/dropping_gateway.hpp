#pragma once
// A loopback gateway in front of a server that passes every request on, each client connection
// over one connection of its own to the server, and passes the answers back; but for the
// requests it is told to drop, it closes the client's connection without a byte of the
// answer, after the server has answered (so the server did act on the request). That is what
// a proxy that times out or restarts does, and a client that sends the request again then
// makes the change twice.
//
//   fake_youtrack::FakeYouTrack server;
//   fake_youtrack::DroppingGateway gateway(server.port(), [](const std::string& method, const std::string&) {
//       return method == "POST";
//   });
//   ... run the client against gateway.base_url() with server.token() ...
//   gateway.dropped();   // answers dropped so far
//
// Requests must carry their length (Content-Length, no chunked bodies); answers too, as the
// fake's do.
#include <functional>
#include <memory>
#include <string>

namespace fake_youtrack {

class DroppingGateway {
public:
    // `drop(method, target)`: whether to drop the answer to that request.
    using DropRule = std::function<bool(const std::string& method, const std::string& target)>;

    DroppingGateway(int server_port, DropRule drop);
    ~DroppingGateway();
    DroppingGateway(const DroppingGateway&) = delete;
    DroppingGateway& operator=(const DroppingGateway&) = delete;

    std::string base_url() const;  // "http://127.0.0.1:<port>"
    // Client connections accepted, and answers dropped, so far.
    int connections() const;
    int dropped() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fake_youtrack
