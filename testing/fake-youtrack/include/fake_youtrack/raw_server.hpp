#pragma once
// A loopback server that answers every request with the same bytes, exactly as given: for
// answers the HTTP library of the fake cannot produce (no Content-Type header at all), and as
// a plain second origin. It records each request's head (request line and headers).
//
//   fake_youtrack::RawServer other("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n<html>");
//   ... GET other.base_url() + "/file" ...
//   other.heads();   // {"GET /file HTTP/1.1\r\nHost: ...\r\n..."}
#include <memory>
#include <string>
#include <vector>

namespace fake_youtrack {

class RawServer {
public:
    explicit RawServer(std::string response);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    std::string base_url() const;  // "http://127.0.0.1:<port>"
    int port() const;
    // The head of every request received so far, in order.
    std::vector<std::string> heads() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// An HTTP/1.1 200 answer with these header lines (each "Name: value") and body; the
// Content-Length is added, the connection closes after it.
std::string raw_response(const std::vector<std::string>& headers, const std::string& body);

}  // namespace fake_youtrack
