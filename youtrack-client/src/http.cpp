/*
 * Sends one HTTP request through a fresh libcurl easy handle and turns the transport's outcome
 * into a Response; the rest of the file sorts status codes. send throws SendError only when no
 * response was received. A failure while reading the body is kept in body_error beside the part
 * that arrived. When the request must stay on its origin, a redirect that would have been followed
 * is recorded in refused_redirect instead.
 */
#include "youtrack_client/http.hpp"

#include <memory>

#include "transport.hpp"
#include "youtrack_client/text.hpp"

namespace youtrack_client::http {

// Header names are compared ignoring ASCII case, and the first match wins when a name repeats.
std::optional<std::string> Response::header(std::string_view name) const {
    const std::string wanted = ascii_lower(name);
    for (const auto& [k, v] : headers)
        if (ascii_lower(k) == wanted) return v;
    return std::nullopt;
}

Response send(const Request& request) {
    // A new handle for each request, so no options or state carry over between calls. The cleanup
    // runs on every exit, including throws.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle) throw SendError("failed to build the HTTP client");
    prepare_handle(handle.get());
    RequestSpec spec;
    // spec.method points into request, which outlives perform_request, so the pointer stays valid
    // for the whole exchange.
    spec.method = request.method.c_str();
    spec.url = request.url;
    spec.headers = request.headers;
    spec.timeout = request.timeout;
    spec.env = request.env;
    spec.max_body = request.max_body;
    spec.stay_on_origin = !request.cross_origin_redirects;
    Outcome out = perform_request(handle.get(), spec);
    if (!out.sent) throw SendError(out.error);
    Response response;
    // An empty out.url falls back to the URL that was asked for.
    response.url = out.url.empty() ? spec.url : out.url;
    response.status = out.status;
    response.reason = std::move(out.reason);
    response.headers = std::move(out.headers);
    response.body = std::move(out.body);
    if (!out.error.empty()) response.body_error = std::move(out.error);
    // Example: with cross-origin redirects off, a 302 that carries a redirect_url is reported. A
    // 300 or a 304 is never reported, because follows_location rejects them.
    if (spec.stay_on_origin && follows_location(out.status) && out.redirect_url) response.refused_redirect = out.redirect_url;
    return response;
}

// Sorts by the hundreds; anything outside 100–599, such as 0 or 600, is Unknown.
StatusClass classify_status(long status) {
    if (status >= 100 && status <= 199) return StatusClass::Informational;
    if (status >= 200 && status <= 299) return StatusClass::Success;
    if (status >= 300 && status <= 399) return StatusClass::Redirect;
    if (status >= 400 && status <= 499) return StatusClass::ClientError;
    if (status >= 500 && status <= 599) return StatusClass::ServerError;
    return StatusClass::Unknown;
}

// Only these five codes follow a Location; 300, 304 and the rest of the 3xx range do not.
bool follows_location(long status) {
    if (classify_status(status) != StatusClass::Redirect) return false;
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool refuses_credentials(long status) {
    return classify_status(status) == StatusClass::ClientError && (status == 401 || status == 403);
}

bool is_bad_request(long status) { return classify_status(status) == StatusClass::ClientError && status == 400; }

// Returns libcurl's text for a failure and nothing on success.
std::optional<std::string> global_init() {
    const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) return std::string(curl_easy_strerror(rc));
    return std::nullopt;
}

std::string status_text(long status) {
    static const std::pair<long, const char*> reasons[] = {
        {100, "Continue"}, {101, "Switching Protocols"}, {200, "OK"}, {201, "Created"}, {202, "Accepted"},
        {203, "Non Authoritative Information"}, {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"},
        {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
        {304, "Not Modified"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"},
        {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"}, {404, "Not Found"},
        {405, "Method Not Allowed"}, {406, "Not Acceptable"}, {407, "Proxy Authentication Required"},
        {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"}, {411, "Length Required"},
        {412, "Precondition Failed"}, {413, "Payload Too Large"}, {414, "URI Too Long"},
        {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"}, {417, "Expectation Failed"},
        {418, "I'm a teapot"}, {421, "Misdirected Request"}, {422, "Unprocessable Entity"}, {423, "Locked"},
        {424, "Failed Dependency"}, {426, "Upgrade Required"}, {428, "Precondition Required"},
        {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"}, {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"}, {503, "Service Unavailable"},
        {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"}, {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"}, {508, "Loop Detected"}, {510, "Not Extended"},
        {511, "Network Authentication Required"},
    };
    // A linear search; a code missing from the table, such as 299, gives just "299".
    for (const auto& [code, text] : reasons)
        if (code == status) return std::to_string(status) + " " + text;
    return std::to_string(status);
}

}  // namespace youtrack_client::http
