#include "youtrack_client/client.hpp"

#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include <curl/curl.h>
#include <fmt/format.h>

#include "youtrack_client/log.hpp"
#include "youtrack_client/text.hpp"
#include "youtrack_client/url.hpp"

namespace youtrack_client::client {
namespace {

constexpr std::chrono::milliseconds kBackoff[] = {std::chrono::milliseconds(200), std::chrono::milliseconds(800)};
constexpr int kAttempts = 3;
constexpr long kMaxRedirects = 10;
constexpr long kIdleConnectionSeconds = 90;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Upper case first, then lower case, as most HTTP tools do.
std::string env_either(const char* upper, const char* lower) {
    std::string v = env(upper);
    return v.empty() ? env(lower) : v;
}

struct ProxyChoice {
    std::string proxy;  // empty: no proxy
    std::string no_proxy;
};

// Proxies come from the environment, but under CGI (REQUEST_METHOD set) the HTTP_PROXY
// variable can be set by a remote client through the "Proxy:" header, so none is used.
ProxyChoice choose_proxy(std::string_view url) {
    ProxyChoice choice;
    if (std::getenv("REQUEST_METHOD") != nullptr) return choice;
    const bool https = ascii_lower(url.substr(0, 8)) == "https://";
    choice.proxy = https ? env_either("HTTPS_PROXY", "https_proxy") : env_either("HTTP_PROXY", "http_proxy");
    if (choice.proxy.empty()) choice.proxy = env_either("ALL_PROXY", "all_proxy");
    choice.no_proxy = env_either("NO_PROXY", "no_proxy");
    return choice;
}

bool valid_header_value(std::string_view v) {
    for (unsigned char c : v) {
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    }
    return true;
}

bool printable_header_value(std::string_view v) {
    for (unsigned char c : v) {
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
    }
    return true;
}

struct Exchange {
    long status = 0;
    bool head_complete = false;
    std::optional<std::string> content_type;
    std::string body;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    ex->body.append(data, size * count);
    return size * count;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new response head (the first one, or the next after a redirect).
        ex->head_complete = false;
        ex->content_type.reset();
        ex->body.clear();
        const auto space = line.find(' ');
        ex->status = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    } else if (line == "\r\n" || line == "\n") {
        ex->head_complete = true;
    } else {
        const auto colon = line.find(':');
        if (colon != std::string_view::npos && ascii_lower(line.substr(0, colon)) == "content-type") {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ' ||
                                      value.back() == '\t'))
                value.remove_suffix(1);
            if (printable_header_value(value)) ex->content_type = std::string(value);
            else ex->content_type.reset();
        }
    }
    return size * count;
}

std::string percent_encode_filename(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '"') out += "%22";
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else out.push_back(c);
    }
    return out;
}

std::string make_boundary() {
    std::random_device rd;
    std::mt19937_64 gen((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
    return fmt::format("{:016x}-{:016x}", gen(), gen());
}

}  // namespace

// ---- ClientError -----------------------------------------------------------------------------

ClientError::ClientError(Kind kind, std::string message, std::exception_ptr cause)
    : Error(std::move(message), std::move(cause)), kind_(kind) {}

ClientError ClientError::status(std::uint16_t status, std::string url, std::string body) {
    ClientError e(Kind::Status, fmt::format("HTTP {} from {}: {}", status, url, body), nullptr);
    e.status_ = status;
    e.url_ = std::move(url);
    e.body_ = std::move(body);
    return e;
}

ClientError ClientError::decode(std::string url, std::exception_ptr source) {
    std::string source_text;
    try {
        std::rethrow_exception(source);
    } catch (const std::exception& ex) {
        source_text = ex.what();
    } catch (...) {
        source_text = "unknown error";
    }
    ClientError e(Kind::Decode, fmt::format("decode response from {}: {}", url, source_text), source);
    e.url_ = std::move(url);
    return e;
}

ClientError ClientError::transport(std::string url, std::string source_text) {
    auto cause = std::make_exception_ptr(TransportFailure(source_text));
    ClientError e(Kind::Transport, fmt::format("transport error to {}: {}", url, source_text), cause);
    e.url_ = std::move(url);
    return e;
}

std::string ClientError::debug_string() const {
    switch (kind_) {
        case Kind::Status:
            return fmt::format("Status {{ status: {}, url: {:?}, body: {:?} }}", status_, url_, body_);
        case Kind::Decode: return fmt::format("Decode {{ url: {:?}, source: {:?} }}", url_, error_chain(cause_).back());
        case Kind::Transport:
            return fmt::format("Transport {{ url: {:?}, source: {:?} }}", url_, error_chain(cause_).back());
    }
    return message_;
}

// ---- Client ----------------------------------------------------------------------------------

struct Client::Impl {
    std::string base_url;
    std::string token;
    std::string base_origin;
    ClientOptions options;
    CURL* handle = nullptr;
    long connections = 0;

    ~Impl() {
        if (handle) curl_easy_cleanup(handle);
    }

    void sleep(std::chrono::milliseconds d) const {
        if (options.sleeper) options.sleeper(d);
        else std::this_thread::sleep_for(d);
    }

    struct Outcome {
        bool sent = false;  // a response head arrived
        Exchange exchange;
        std::string error;  // transport failure text, empty on success
    };

    // Performs one request. Never throws for network failures: the caller decides.
    Outcome perform(const char* method, const std::string& url, std::string_view accept,
                    const std::optional<std::string>& body, const std::string& content_type) {
        Outcome out;
        // The scheme is never guessed: "example.com/api" is not a URL we send anything to.
        const std::string scheme = ascii_lower(url.substr(0, url.find("://") == std::string::npos ? 0 : url.find("://")));
        if (scheme != "http" && scheme != "https") {
            out.error = fmt::format("builder error: {} is not an absolute http or https URL", url.empty() ? "\"\"" : url);
            return out;
        }
        const bool send_token = url_origin(url) == base_origin;
        if (send_token && !valid_header_value(token)) {
            out.error = "builder error: the API token is not a valid header value (it holds a control character)";
            return out;
        }

        curl_easy_reset(handle);
        char errbuf[CURL_ERROR_SIZE] = {0};
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
        curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl_easy_setopt(handle, CURLOPT_UNRESTRICTED_AUTH, 0L);
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
        curl_easy_setopt(handle, CURLOPT_MAXAGE_CONN, kIdleConnectionSeconds);
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &out.exchange);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &out.exchange);

        const ProxyChoice proxy = choose_proxy(url);
        curl_easy_setopt(handle, CURLOPT_PROXY, proxy.proxy.c_str());
        if (!proxy.no_proxy.empty()) curl_easy_setopt(handle, CURLOPT_NOPROXY, proxy.no_proxy.c_str());

        curl_slist* headers = nullptr;
        const std::string auth = "Authorization: Bearer " + token;
        const std::string accept_header = "Accept: " + std::string(accept);
        if (send_token) headers = curl_slist_append(headers, auth.c_str());
        headers = curl_slist_append(headers, accept_header.c_str());
        headers = curl_slist_append(headers, "Expect:");
        std::string content_type_header;
        if (body) {
            content_type_header = "Content-Type: " + content_type;
            headers = curl_slist_append(headers, content_type_header.c_str());
        }
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);

        if (std::string_view(method) == "GET") {
            curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        } else if (std::string_view(method) == "POST") {
            curl_easy_setopt(handle, CURLOPT_POST, 1L);
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? body->size() : 0));
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body ? body->data() : "");
        } else {
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method);
        }

        const CURLcode rc = curl_easy_perform(handle);
        long new_connections = 0;
        curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &new_connections);
        connections += new_connections;
        curl_slist_free_all(headers);
        // The handle keeps pointers to this call's buffers; drop them before they go away.
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);

        const bool final_head = out.exchange.head_complete && !(out.exchange.status >= 300 && out.exchange.status < 400);
        out.sent = final_head || (rc == CURLE_OK && out.exchange.status != 0);
        if (rc != CURLE_OK) {
            out.error = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
        }
        return out;
    }
};

Client::Client(std::string base_url, std::string token, ClientOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->handle = curl_easy_init();
    if (impl_->handle == nullptr) throw std::runtime_error("failed to build the HTTP client (curl_easy_init)");
    while (!base_url.empty() && base_url.back() == '/') base_url.pop_back();
    impl_->base_url = std::move(base_url);
    impl_->token = std::move(token);
    impl_->base_origin = url_origin(impl_->base_url);
    impl_->options = std::move(options);
}

Client::~Client() = default;
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;

const std::string& Client::base_url() const noexcept { return impl_->base_url; }

long Client::connections_opened() const { return impl_->connections; }

GetResult Client::get_with_retry(const std::string& url, std::string_view accept) {
    std::optional<ClientError> last;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0) {
            impl_->sleep(kBackoff[attempt - 1]);
            log::debug("youtrack_client::client", "retrying GET",
                       {{"url", url}, {"attempt", std::to_string(attempt)}});
        }
        Impl::Outcome out = impl_->perform("GET", url, accept, std::nullopt, {});
        if (!out.sent) {
            last = ClientError::transport(url, out.error);
            continue;
        }
        const long status = out.exchange.status;
        if (status >= 200 && status <= 299) {
            if (!out.error.empty()) throw ClientError::transport(url, out.error);
            return GetResult{std::move(out.exchange.body), std::move(out.exchange.content_type)};
        }
        std::string body = out.error.empty() ? utf8_lossy(out.exchange.body) : std::string();
        if (status >= 500 && status <= 599) {
            last = ClientError::status(static_cast<std::uint16_t>(status), url, std::move(body));
            continue;
        }
        throw ClientError::status(static_cast<std::uint16_t>(status), url, std::move(body));
    }
    throw *last;
}

std::string Client::send_once(const char* method, const std::string& url, const std::optional<std::string>& json_body,
                              const MultipartForm* form) {
    std::optional<std::string> body = json_body;
    std::string content_type = "application/json";
    if (form != nullptr) {
        const std::string boundary = make_boundary();
        std::string b;
        for (const auto& part : *form) {
            b += "--" + boundary + "\r\n";
            b += "Content-Disposition: form-data; name=\"" + percent_encode_filename(part.name) + "\"";
            if (!part.file_name.empty()) b += "; filename=\"" + percent_encode_filename(part.file_name) + "\"";
            b += "\r\n\r\n";
            b += part.bytes;
            b += "\r\n";
        }
        b += "--" + boundary + "--\r\n";
        body = std::move(b);
        content_type = "multipart/form-data; boundary=" + boundary;
    }
    Impl::Outcome out = impl_->perform(method, url, "application/json", body, content_type);
    if (!out.sent) throw ClientError::transport(url, out.error);
    const long status = out.exchange.status;
    if (status >= 200 && status <= 299) {
        if (!out.error.empty()) throw ClientError::transport(url, out.error);
        return std::move(out.exchange.body);
    }
    std::string text = out.error.empty() ? utf8_lossy(out.exchange.body) : std::string();
    throw ClientError::status(static_cast<std::uint16_t>(status), url, std::move(text));
}

void Client::post_ignore(std::string_view path, const nlohmann::ordered_json& body) {
    send_once("POST", base_url() + std::string(path), json::compact(body), nullptr);
}

void Client::delete_ignore(std::string_view path) {
    send_once("DELETE", base_url() + std::string(path), std::nullopt, nullptr);
}

DownloadedFile Client::download(std::string_view target) {
    std::string url = resolve_youtrack_url(base_url(), target);
    GetResult result = get_with_retry(url, "*/*");
    DownloadedFile file;
    file.url = std::move(url);
    file.bytes.resize(result.body.size());
    if (!result.body.empty()) std::memcpy(file.bytes.data(), result.body.data(), result.body.size());
    file.content_type = std::move(result.content_type);
    return file;
}

}  // namespace youtrack_client::client
