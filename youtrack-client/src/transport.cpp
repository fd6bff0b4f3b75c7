#include "transport.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>

#include <fmt/format.h>

#include "youtrack_client/http.hpp"
#include "youtrack_client/text.hpp"
#include "curl_url.hpp"

namespace youtrack_client {
namespace {

constexpr long kMaxRedirects = 10;
constexpr long kIdleConnectionSeconds = 90;

// Upper case first, then lower case, as most HTTP tools do.
std::string env_either(const Env& env, const char* upper, const char* lower) {
    std::string v = env.get(upper).value_or("");
    return v.empty() ? env.get(lower).value_or("") : v;
}

// Proxies come from the environment, but under CGI (REQUEST_METHOD set) HTTP_PROXY can be set
// by a remote client through a "Proxy:" request header, so then none is used.
ProxyChoice choose_proxy_from(std::string_view url, const Env& env) {
    ProxyChoice choice;
    if (env.get("REQUEST_METHOD")) return choice;
    const bool https = ascii_lower(url.substr(0, 8)) == "https://";
    choice.proxy = https ? env_either(env, "HTTPS_PROXY", "https_proxy") : env_either(env, "HTTP_PROXY", "http_proxy");
    if (choice.proxy.empty()) choice.proxy = env_either(env, "ALL_PROXY", "all_proxy");
    choice.no_proxy = env_either(env, "NO_PROXY", "no_proxy");
    return choice;
}

bool valid_header_line(std::string_view line) {
    for (unsigned char c : line)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    return true;
}

bool printable_header_value(std::string_view v) {
    for (unsigned char c : v)
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
    return true;
}

// What libcurl's callbacks fill in during one transfer.
struct TransferState {
    Outcome* out;
    std::optional<std::size_t> max_body;
    bool keep_headers = true;
    const std::function<void(std::string_view)>* sink = nullptr;
    std::optional<std::chrono::milliseconds> stall_limit;
    const BodyReader* reader = nullptr;
    bool head_complete = false;
    // The last time a byte moved either way, and the counts then.
    std::chrono::steady_clock::time_point last_move = std::chrono::steady_clock::now();
    curl_off_t last_down = 0;
    curl_off_t last_up = 0;
    bool stalled = false;
    // An exception raised inside a callback, rethrown once curl_easy_perform has returned:
    // it must not unwind through libcurl's C frames.
    std::exception_ptr failure;
};

// The body passed the caller's limit; turned into Outcome::error after the transfer.
class BodyTooLarge : public std::exception {
public:
    const char* what() const noexcept override { return "response body too large"; }
};

// Runs a callback's work; an exception ends the transfer (a count other than the one
// handed in makes libcurl stop with a write error) and is kept for later.
template <class Work>
size_t guarded(TransferState& state, size_t bytes, Work&& work) noexcept {
    try {
        work();
        return bytes;
    } catch (...) {
        state.failure = std::current_exception();
        return bytes == 0 ? 1 : 0;
    }
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& state = *static_cast<TransferState*>(user);
    const size_t bytes = size * count;
    return guarded(state, bytes, [&] {
        const long status = state.out->status;
        if (state.sink && *state.sink && http::classify_status(status) == http::StatusClass::Success)
            return (*state.sink)(std::string_view(data, bytes));
        std::string& body = state.out->body;
        if (state.max_body && bytes > *state.max_body - std::min(body.size(), *state.max_body)) throw BodyTooLarge();
        body.append(data, bytes);
    });
}

// The next piece of a streamed request body. An exception aborts the transfer and is kept.
size_t on_read(char* buffer, size_t size, size_t count, void* user) {
    auto* state = static_cast<TransferState*>(user);
    if (state == nullptr || state->reader == nullptr) return 0;
    try {
        return state->reader->read(buffer, size * count);
    } catch (...) {
        state->failure = std::current_exception();
        return CURL_READFUNC_ABORT;
    }
}

// Sending a streamed body again (libcurl rewinds it to resend the request) starts over at `offset`.
int on_seek(void* user, curl_off_t offset, int origin) {
    auto* state = static_cast<TransferState*>(user);
    if (state == nullptr || state->reader == nullptr || origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
    try {
        state->reader->seek(static_cast<std::uint64_t>(offset));
        return CURL_SEEKFUNC_OK;
    } catch (...) {
        state->failure = std::current_exception();
        return CURL_SEEKFUNC_FAIL;
    }
}

// Ends a transfer once nothing has moved for the stall limit. (libcurl's own low-speed check
// averages over several seconds, so it fires well after the limit.)
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto& state = *static_cast<TransferState*>(user);
    const auto now = std::chrono::steady_clock::now();
    if (down != state.last_down || up != state.last_up) {
        state.last_down = down;
        state.last_up = up;
        state.last_move = now;
        return 0;
    }
    if (now - state.last_move < *state.stall_limit) return 0;
    state.stalled = true;
    return 1;
}

void take_header_line(TransferState& state, std::string_view line) {
    Outcome& out = *state.out;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // A new response head: the first one, or the next after a redirect.
        state.head_complete = false;
        out.headers.clear();
        out.content_type.reset();
        out.body.clear();
        const auto space = line.find(' ');
        out.status = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
        const auto second = space == std::string_view::npos ? std::string_view::npos : line.find(' ', space + 1);
        out.reason = second == std::string_view::npos ? std::string() : std::string(line.substr(second + 1));
    } else if (line.empty()) {
        state.head_complete = true;
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        const std::string_view name = line.substr(0, colon);
        if (equal_ignoring_ascii_case(name, "content-type")) {
            if (printable_header_value(value)) out.content_type = std::string(value);
            else out.content_type.reset();
        }
        if (state.keep_headers) out.headers.emplace_back(std::string(name), std::string(value));
    }
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& state = *static_cast<TransferState*>(user);
    const size_t bytes = size * count;
    return guarded(state, bytes, [&] { take_header_line(state, std::string_view(data, bytes)); });
}

}  // namespace

ProxyChoice choose_proxy(std::string_view url, const Env* env) {
    return choose_proxy_from(url, env ? *env : Env::process());
}

void prepare_handle(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    // libcurl drops a custom Authorization header when a redirect leaves the host; keep it so.
    curl_easy_setopt(handle, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(handle, CURLOPT_MAXAGE_CONN, kIdleConnectionSeconds);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // A proxy's answer to CONNECT is not the server's answer: a refused tunnel must read as a
    // request that could not be sent, not as the status of the request itself.
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, on_read);
    curl_easy_setopt(handle, CURLOPT_SEEKFUNCTION, on_seek);
}

namespace {

bool reads_only(std::string_view method) { return method == "GET" || method == "HEAD"; }

// One exchange, with libcurl following redirects when the request says so.
Outcome perform_once(CURL* handle, const RequestSpec& spec);

}  // namespace

Outcome perform_request(CURL* handle, const RequestSpec& spec) {
    const bool change = !reads_only(spec.method);
    if (!spec.follow_redirects || !(change || spec.stay_on_origin)) return perform_once(handle, spec);
    // Each hop is looked at here, with the parser that libcurl itself uses to pick where a
    // request goes, and followed only within the origin of the first. A change follows only
    // 307 and 308, the redirects that keep its method and body: on 301, 302 and 303 libcurl
    // would turn a POST into a GET (and send a DELETE on as it is) to wherever the answer
    // points, a sign-in page say, whose 200 would then read as the change done. Another origin
    // would receive the change's body, and its answer, given without the token, says nothing
    // of the server the change was meant for; nor does the answer of a read that passed
    // through it, wherever it ended. Such a redirect is returned to the caller as it came.
    RequestSpec hop = spec;
    hop.follow_redirects = false;
    const std::optional<std::string> origin = request_origin(spec.url);
    std::optional<CurlUrl> target;
    for (int hops = 0;; ++hops) {
        Outcome out = perform_once(handle, hop);
        const bool followed = change ? out.status == 307 || out.status == 308 : http::follows_location(out.status);
        if (!out.sent || !followed || !out.redirect_url) return out;
        CurlUrl next(*out.redirect_url);
        const auto scheme = next.scheme();
        if (!next.ok() || (scheme != "http" && scheme != "https") || !origin || next.origin() != origin) return out;
        if (hops == kMaxRedirects) {
            out.sent = false;
            out.error = fmt::format("Maximum ({}) redirects followed", kMaxRedirects);
            return out;
        }
        hop.url = *out.redirect_url;
        target.emplace(std::move(next));
        hop.parsed_url = target->handle();
        // The body goes out again from its start.
        if (hop.body_reader) hop.body_reader->seek(0);
    }
}

namespace {

Outcome perform_once(CURL* handle, const RequestSpec& spec) {
    Outcome out;
    // The scheme is never guessed: "example.com/api" is not a URL anything is sent to.
    const auto sep = spec.url.find("://");
    const std::string scheme = sep == std::string::npos ? std::string() : ascii_lower(spec.url.substr(0, sep));
    if (scheme != "http" && scheme != "https") {
        out.error = fmt::format("builder error: relative URL without a base: {:?}", spec.url);
        return out;
    }
    for (const auto& h : spec.headers) {
        if (!valid_header_line(h)) {
            out.error = fmt::format("builder error: invalid value for header {}", h.substr(0, h.find(':')));
            return out;
        }
    }

    char errbuf[CURL_ERROR_SIZE] = {0};
    TransferState state{&out, spec.max_body, spec.keep_headers, &spec.body_sink, spec.stall_limit, spec.body_reader};
    // Everything set here is set on every request (back to the default when unused): the
    // handle carries it over from the request before.
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(handle, CURLOPT_CURLU, spec.parsed_url);
    if (!spec.parsed_url) curl_easy_setopt(handle, CURLOPT_URL, spec.url.c_str());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, spec.follow_redirects ? 1L : 0L);
    // libcurl re-sends a request whose reused connection died before any answer came; for a
    // change that would make it twice when the server had acted on the first. On a connection
    // of its own, the request is never re-sent. The connection is closed after it, so that the
    // reads go on with the one they keep alive.
    const bool change = !reads_only(spec.method);
    curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, change ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, change ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, spec.timeout ? static_cast<long>(spec.timeout->count()) : 0L);
    // Files: no byte moving for the stall limit ends the transfer (see on_progress).
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, spec.stall_limit ? static_cast<long>(spec.stall_limit->count()) : 0L);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, spec.stall_limit ? 0L : 1L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, spec.stall_limit ? on_progress : nullptr);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, spec.stall_limit ? &state : nullptr);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &state);
    // An announced length past the limit fails before any of the body is read (a streamed
    // file has no such limit).
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(spec.max_body && !spec.body_sink ? *spec.max_body : 0));
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(handle, CURLOPT_READDATA, &state);
    curl_easy_setopt(handle, CURLOPT_SEEKDATA, &state);

    std::optional<ProxyChoice> own_proxy;
    if (!spec.proxy) own_proxy = choose_proxy(spec.url, spec.env);
    const ProxyChoice& proxy = spec.proxy ? *spec.proxy : *own_proxy;
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy.proxy.c_str());
    curl_easy_setopt(handle, CURLOPT_NOPROXY, proxy.no_proxy.empty() ? nullptr : proxy.no_proxy.c_str());

    curl_slist* headers = nullptr;
    for (const auto& h : spec.headers) headers = curl_slist_append(headers, h.c_str());
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);

    const std::string_view method = spec.method;
    // A method or body of an earlier request must not carry over.
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);  // also clears a HEAD request's "no body"
    if (method == "GET") {
        // As set just above.
    } else if (method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (method == "POST") {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        if (spec.body_reader) {
            // No fields: libcurl reads the body through on_read, as many bytes as announced.
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body_reader->size));
        } else {
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(spec.body ? spec.body->size() : 0));
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, spec.body ? spec.body->data() : "");
        }
    } else {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, spec.method);
        if (spec.body) {
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body->size()));
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, spec.body->data());
        }
    }

    const CURLcode rc = curl_easy_perform(handle);
    curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &out.new_connections);
    long request_size = 0;
    curl_easy_getinfo(handle, CURLINFO_REQUEST_SIZE, &request_size);
    out.request_sent = request_size > 0;
    curl_slist_free_all(headers);
    // The handle keeps pointers to this call's buffers; drop them before they go away.
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(handle, CURLOPT_CURLU, nullptr);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_SEEKDATA, nullptr);

    bool body_too_large = rc == CURLE_FILESIZE_EXCEEDED;
    if (state.failure) {
        try {
            std::rethrow_exception(state.failure);
        } catch (const BodyTooLarge&) {
            body_too_large = true;
        }
    }
    // Without redirects followed, the answer is that of the URL asked (libcurl's effective URL
    // may still be an earlier request's when the target was given parsed); after one, it is
    // the place the last redirect led to.
    out.url = spec.url;
    long redirects = 0;
    if (spec.follow_redirects) curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &redirects);
    if (char* effective = nullptr;
        redirects > 0 && curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        out.url = effective;
    if (!spec.follow_redirects && http::classify_status(out.status) == http::StatusClass::Redirect) {
        char* location = nullptr;
        if (curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr)
            out.redirect_url = std::string(location);
    }

    const bool redirect_pending =
        spec.follow_redirects && http::classify_status(out.status) == http::StatusClass::Redirect && rc != CURLE_OK;
    out.sent = state.head_complete && out.status != 0 && !redirect_pending;
    if (body_too_large) {
        // The answer came, it is only too long: not a reason to send the request again.
        out.sent = out.status != 0;
        out.body.clear();
        out.error = body_too_large_message(*spec.max_body);
    } else if (state.stalled) {
        const auto ms = spec.stall_limit->count();
        out.error = ms % 1000 == 0 ? fmt::format("transfer stalled: no data moved for {} s", ms / 1000)
                                   : fmt::format("transfer stalled: no data moved for {} ms", ms);
    } else if (rc != CURLE_OK) {
        out.error = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    }
    return out;
}

}  // namespace

std::string body_too_large_message(std::size_t limit) {
    constexpr std::size_t mib = 1024 * 1024;
    if (limit >= mib && limit % mib == 0) return fmt::format("response body is larger than {} MiB", limit / mib);
    return fmt::format("response body is larger than {} bytes", limit);
}

std::optional<std::string> request_origin(const std::string& url) { return CurlUrl(url).origin(); }

namespace {

// "127.x.y.z" as libcurl writes an IPv4 address (it rewrites "127.1" or "0x7f000001" so).
bool ipv4_loopback(std::string_view host) {
    int parts = 0;
    std::size_t at = 0;
    std::string_view first;
    while (at <= host.size()) {
        const auto dot = std::min(host.find('.', at), host.size());
        const std::string_view part = host.substr(at, dot - at);
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        if (parts++ == 0) first = part;
        at = dot + 1;
    }
    return parts == 4 && first == "127";
}

}  // namespace

namespace http {

bool is_plain_http_off_loopback(const std::string& url) {
    const CurlUrl parsed(url);
    if (parsed.scheme() != "http") return false;
    const auto host = parsed.host();
    return !host || !(*host == "localhost" || *host == "[::1]" || ipv4_loopback(*host));
}

}  // namespace http

}  // namespace youtrack_client
