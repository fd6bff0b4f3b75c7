#pragma once
// One HTTP exchange on a libcurl handle, with the settings every request of tolv shares.
// Private to the client library: nothing outside it touches libcurl.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "youtrack_client/env.hpp"

namespace youtrack_client {

// Which proxy a request uses, as read from the environment.
struct ProxyChoice {
    std::string proxy;  // empty: no proxy
    std::string no_proxy;
};

// Proxies come from the environment (null: the process environment), chosen by the URL's scheme.
ProxyChoice choose_proxy(std::string_view url, const Env* env);

// A POST body produced piece by piece while libcurl sends it, so that it is never held whole.
struct BodyReader {
    std::uint64_t size = 0;  // sent as the Content-Length; `read` delivers exactly this many bytes
    // Fills the buffer with up to `max` next bytes and returns how many (0 only at the end).
    // May throw: the transfer stops and perform_request rethrows the exception.
    std::function<std::size_t(char* buffer, std::size_t max)> read;
    // Reading goes on from this offset (the body is sent again, after a redirect say).
    std::function<void(std::uint64_t offset)> seek;
};

struct RequestSpec {
    const char* method = "GET";
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    const std::string* body = nullptr;
    // A POST body read while it is sent, in place of `body`.
    const BodyReader* body_reader = nullptr;
    std::optional<std::chrono::milliseconds> timeout;  // whole request; none: no limit
    // Redirects are followed (at most 10, to http and https only). A request that changes
    // something (any method but GET and HEAD) follows only 307 and 308, which keep its method
    // and body, and only within the origin of `url`. Any other redirect answer to it is
    // returned as it came, with `Outcome::redirect_url`.
    bool follow_redirects = true;
    // A read, too, follows redirects only within the origin of `url`, looked at hop by hop;
    // a redirect elsewhere is returned as it came, with `Outcome::redirect_url`. (A change
    // always stays on its origin.)
    bool stay_on_origin = false;
    const Env* env = nullptr;  // where proxies are read from; null: the process environment
    // The proxy choice already made for this URL's scheme; null: made from `env` for this request.
    const ProxyChoice* proxy = nullptr;
    // Whether `Outcome::headers` is filled in (the content type is always read).
    bool keep_headers = true;
    // The largest body kept; a longer one ends the transfer with `Outcome::error` set to
    // body_too_large_message(limit). None: no limit (the caller streams or bounds it itself).
    std::optional<std::size_t> max_body;
    // `url` as already parsed by libcurl: when set, the request goes where this parse says.
    CURLU* parsed_url = nullptr;
    // No byte moving for this long fails the transfer (files: used in place of `timeout`).
    std::optional<std::chrono::milliseconds> stall_limit;
    // Where the body of a 2xx answer goes instead of `Outcome::body` (a file streamed to
    // disk); `max_body` then bounds only the bodies of other answers.
    std::function<void(std::string_view)> body_sink;
};

struct Outcome {
    std::string url;    // the URL of the last request made (after the redirects followed)
    bool sent = false;  // a final response head arrived
    // Some of the request went out: a server may have acted on it even without an answer.
    bool request_sent = false;
    long status = 0;
    std::string reason;
    std::vector<std::pair<std::string, std::string>> headers;  // of the final response
    std::optional<std::string> content_type;  // only when made of TAB and visible ASCII
    std::string body;
    std::string error;  // the HTTP layer's failure text; empty when the exchange completed
    // Where a 3xx answer that was not followed points (absolute), when it names a place.
    std::optional<std::string> redirect_url;
    long new_connections = 0;
};

// "response body is larger than {} MiB" (or bytes, for limits under a MiB).
std::string body_too_large_message(std::size_t limit);

// Sets on a new handle the options that every request shares. perform_request needs a handle
// set up this way; the settings it makes per request it makes every time, so that one handle
// serves a whole session without being reset between requests.
void prepare_handle(CURL* handle);

// Performs one request. A change (any method but GET and HEAD) goes out once, on a connection
// of its own: libcurl sends a request again by itself when a reused connection turns out to
// be closed before any answer, and the server may have acted on the first. Never throws for
// network failures: `sent` and `error` tell what happened. A URL without an http or https
// scheme, or a header value with a control character, fails before anything is sent. No
// exception crosses libcurl's callbacks: one raised inside them (out of memory, say) aborts
// the transfer and is rethrown from here.
Outcome perform_request(CURL* handle, const RequestSpec& spec);

// The origin ("scheme://host:port", the port always written) of an absolute URL as libcurl
// reads it, the reader that decides where a request goes; nothing when it cannot read it.
std::optional<std::string> request_origin(const std::string& url);

}  // namespace youtrack_client
