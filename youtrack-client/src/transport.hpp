#pragma once
// One HTTP exchange on a libcurl handle, with the settings every request of tolv shares.
// Private to the client library: nothing outside it touches libcurl.
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "youtrack_client/env.hpp"

namespace youtrack_client {

struct RequestSpec {
    const char* method = "GET";
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    const std::string* body = nullptr;
    std::optional<std::chrono::milliseconds> timeout;  // whole request; none: no limit
    bool follow_redirects = true;
    const Env* env = nullptr;  // where proxies are read from; null: the process environment
};

struct Outcome {
    bool sent = false;  // a final response head arrived
    long status = 0;
    std::string reason;
    std::vector<std::pair<std::string, std::string>> headers;  // of the final response
    std::optional<std::string> content_type;  // only when made of TAB and visible ASCII
    std::string body;
    std::string error;  // the HTTP layer's failure text; empty when the exchange completed
    long new_connections = 0;
};

// Performs one request. Never throws for network failures: `sent` and `error` tell what
// happened. A URL without an http or https scheme, or a header value with a control
// character, fails before anything is sent.
Outcome perform_request(CURL* handle, const RequestSpec& spec);

}  // namespace youtrack_client
