#pragma once
// Single requests outside the service client: a fresh connection, no retry, and no time limit
// unless one is given. Used for the login token check and the update registry.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "youtrack_client/env.hpp"
#include "youtrack_client/error.hpp"

namespace youtrack_client {

// The largest answer body kept in memory; past it a request fails with
// "response body is larger than 256 MiB".
inline constexpr std::size_t MAX_BODY_BYTES = 256 * 1024 * 1024;

}  // namespace youtrack_client

namespace youtrack_client::http {

// The request could not be sent (or the answer's head not read): the HTTP layer's message.
class SendError : public Error {
public:
    using Error::Error;
};

struct Response {
    std::string url;  // the URL that gave this answer (after the redirects that were followed)
    long status = 0;
    std::string reason;  // as the server sent it (may be empty)
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Set when the body could not be read completely (the HTTP layer's message).
    std::optional<std::string> body_error;
    // Set when the answer is a redirect to another origin that was not followed (see
    // `Request::cross_origin_redirects`): the absolute URL it points to.
    std::optional<std::string> refused_redirect;

    // The first header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::optional<std::chrono::milliseconds> timeout;
    const Env* env = nullptr;  // where proxies are read from; null: the process environment
    // Redirects within the request's origin are always followed (at most 10). False: a
    // redirect to another origin (scheme, host or port) is not followed; the redirect answer
    // itself is returned with `Response::refused_redirect` set.
    bool cross_origin_redirects = true;
    // A longer body fails the read (`Response::body_error`); none: no limit.
    std::optional<std::size_t> max_body = MAX_BODY_BYTES;
};

// Throws SendError when nothing came back.
Response send(const Request& request);

// Whether a request to `url` would go over plain http to a host other than this machine's
// loopback (localhost, 127.0.0.0/8, [::1]). The URL is read as a request reads it, so this
// decision and the connection cannot disagree about the host. False for https and for text
// that is no http URL at all (sending it fails on its own).
bool is_plain_http_off_loopback(const std::string& url);

// The HTTP library's process-wide start-up; the failure's text when it fails. Call once,
// before any other thread runs.
std::optional<std::string> global_init();

// How a status is treated. Every decision on a status in the program goes through this one
// place: 2xx succeeded, 3xx points elsewhere, 4xx is the request's fault and final, 5xx is the
// server's and worth another try for a read.
enum class StatusClass { Informational, Success, Redirect, ClientError, ServerError, Unknown };
StatusClass classify_status(long status);
// The two finer decisions, made here beside the classes they refine. A redirect whose
// Location is followed: 301, 302, 303, 307, 308 (300 only lists choices, 304 says "not
// modified", 305 and 306 are obsolete).
bool follows_location(long status);
// The server refused the credentials themselves (401) or what they may do (403).
bool refuses_credentials(long status);
// The server found the request itself malformed (400), as it does for a wrong record type.
bool is_bad_request(long status);

// "401 Unauthorized": the status and its standard reason phrase (the number alone when it has none).
std::string status_text(long status);

}  // namespace youtrack_client::http
