#include "youtrack_client/client.hpp"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <thread>

#include <curl/curl.h>
#include <fmt/format.h>

#include "confirmation.hpp"
#include "curl_url.hpp"
#include "transport.hpp"
#include "youtrack_client/http.hpp"
#include "youtrack_client/log.hpp"
#include "youtrack_client/text.hpp"

namespace youtrack_client::client {
namespace {

constexpr std::chrono::milliseconds kBackoff[] = {std::chrono::milliseconds(200), std::chrono::milliseconds(800)};
constexpr int kAttempts = 3;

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

// A multipart/form-data body handed to libcurl piece by piece: the text around the parts is
// made up front, each part's content is copied or read from its source only as it goes out.
class MultipartBody {
public:
    MultipartBody(const MultipartForm& form, const std::string& boundary) {
        for (const auto& part : form) {
            std::string head = "--" + boundary + "\r\n";
            head += "Content-Disposition: form-data; name=\"" + percent_encode_filename(part.name) + "\"";
            if (!part.file_name.empty()) head += "; filename=\"" + percent_encode_filename(part.file_name) + "\"";
            head += "\r\n\r\n";
            add_text(std::move(head));
            if (part.source != nullptr) pieces_.push_back({{}, {}, part.source, part.source->size()});
            else pieces_.push_back({{}, part.bytes, nullptr, part.bytes.size()});
            add_text("\r\n");
        }
        add_text("--" + boundary + "--\r\n");
        for (const auto& piece : pieces_) size_ += piece.size;
    }

    std::uint64_t size() const { return size_; }

    void seek(std::uint64_t offset) {
        piece_ = 0;
        while (piece_ < pieces_.size() && offset >= pieces_[piece_].size) offset -= pieces_[piece_++].size;
        offset_ = offset;
        positioned_ = false;
    }

    std::size_t read(char* buffer, std::size_t max) {
        std::size_t filled = 0;
        while (filled < max && piece_ < pieces_.size()) {
            Piece& piece = pieces_[piece_];
            const std::uint64_t left = piece.size - offset_;
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, max - filled));
            std::size_t got = 0;
            if (piece.source == nullptr) {
                const std::string_view bytes = piece.text.empty() ? piece.bytes : std::string_view(piece.text);
                if (want > 0) std::memcpy(buffer + filled, bytes.data() + offset_, want);
                got = want;
            } else if (want > 0) {
                if (!positioned_) piece.source->seek(offset_);
                positioned_ = true;
                got = piece.source->read(buffer + filled, want);
                if (got == 0 || got > want)
                    throw Error(fmt::format("upload content ended after {} of its {} bytes", offset_, piece.size));
            }
            filled += got;
            offset_ += got;
            if (offset_ == piece.size) {
                ++piece_;
                offset_ = 0;
                positioned_ = false;
            }
        }
        return filled;
    }

private:
    // Text made here (`text`), a part's own bytes (`bytes`), or content read from a source.
    struct Piece {
        std::string text;
        std::string_view bytes;
        UploadSource* source = nullptr;
        std::uint64_t size = 0;
    };

    void add_text(std::string text) {
        const std::uint64_t n = text.size();
        pieces_.push_back({std::move(text), {}, nullptr, n});
    }

    std::vector<Piece> pieces_;
    std::uint64_t size_ = 0;
    std::size_t piece_ = 0;     // the piece read next
    std::uint64_t offset_ = 0;  // within it
    bool positioned_ = false;   // whether a source piece has been told where to read from
};

// Whether a 2xx answer is an HTML page rather than an answer of the API: a gateway in front of
// the service may serve its sign-in page at the very address of the request, under any type.
// A body that starts as a page is one; so is a body that is said to be HTML and is not JSON.
// An empty answer is the API's usual reply to a change.
bool is_web_page(const std::optional<std::string>& content_type, std::string_view body) {
    if (starts_like_html(body)) return true;
    if (!content_type) return false;
    std::string_view type = *content_type;
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
    if (!ascii_lower(type.substr(0, 9)).starts_with("text/html")) return false;
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return false;
    return !nlohmann::json::accept(body);
}

// Only the ids of an issue, as a read of it gives them.
struct IssueIds {
    std::optional<std::string> id, id_readable;
};

}  // namespace
}  // namespace youtrack_client::client

namespace youtrack_client::json {
template <>
struct Record<client::IssueIds> {
    static constexpr std::string_view name = "Issue";
    static constexpr auto fields =
        std::make_tuple(field("id", &client::IssueIds::id), field("idReadable", &client::IssueIds::id_readable));
};
}  // namespace youtrack_client::json

namespace youtrack_client::client {
namespace {

// Whether one read of the issue as typed names the issue that the answer to a change named
// instead: an issue moved to another project answers at its former id with its new one. The
// read is held to what the change's own answer must be: from the token's origin at every hop,
// no error object, with both ids. A read that fails or names another issue leaves the answer
// unconfirmed.
bool issue_now_named(Client& client, std::string_view typed, const Unconfirmed::Named& named) {
    try {
        const std::string url = client.base_url() + "/api/issues/" + percent_encode(typed) + "?fields=id,idReadable";
        const GetResult read = client.get_with_retry(url, "application/json", Redirects::OwnOrigin);
        if (read.refused_redirect || why_unconfirmed(read.url, read.body, ExpectedAnswer{})) return false;
        const IssueIds ids = Client::decode_as<IssueIds>(url, read.body);
        // A database id stays with its issue wherever it moves: the read must be of that issue.
        if (is_database_id(typed) && ids.id != typed) return false;
        return same_record(Unconfirmed::Named{ids.id, ids.id_readable}, named);
    } catch (const Error&) {
        return false;
    }
}

// A gateway's 502 or 504 may come after the server behind it has acted on the change.
bool gateway_failure(long status) { return status == 502 || status == 504; }

}  // namespace

// ---- ClientError -----------------------------------------------------------------------------

ClientError::ClientError(Kind kind, std::string message, std::exception_ptr cause)
    : Error(std::move(message), std::move(cause)), kind_(kind) {}

ClientError ClientError::status(std::uint16_t status, std::string url, std::string body, std::string_view note) {
    std::string message = fmt::format("HTTP {} from {}: {}", status, url, body);
    if (!note.empty()) message += body.empty() ? std::string(note) : fmt::format("; {}", note);
    ClientError e(Kind::Status, std::move(message), nullptr);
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

ClientError ClientError::unconfirmed(std::string_view method, std::string url, std::string reason) {
    ClientError e(Kind::Unconfirmed,
                  fmt::format("the server's answer to {} {} is not YouTrack's confirmation ({}); {}", method, url,
                              reason, MAY_NOT_HAVE_BEEN_MADE),
                  nullptr);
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
        case Kind::Unconfirmed: return fmt::format("Unconfirmed {{ url: {:?}, message: {:?} }}", url_, message_);
    }
    return message_;
}

// ---- Client ----------------------------------------------------------------------------------

struct Client::Impl {
    std::string base_url;
    std::string token;
    std::optional<std::string> base_origin;  // as libcurl reads the base URL
    ClientOptions options;
    MemoryBudget budget{0};
    CURL* handle = nullptr;
    long connections = 0;
    std::optional<AnsweredChange> answered;
    // The proxy for each scheme, read from the environment on the first request that needs it.
    std::optional<ProxyChoice> http_proxy, https_proxy;

    ~Impl() {
        if (handle) curl_easy_cleanup(handle);
    }

    void sleep(std::chrono::milliseconds d) const {
        if (options.sleeper) options.sleeper(d);
        else std::this_thread::sleep_for(d);
    }

    // `file`: a file upload or download, bound by the stall limit instead of the timeout;
    // `sink`: where the 2xx body goes instead of memory.
    Outcome perform(const char* method, const std::string& url, std::string_view accept,
                    const std::optional<std::string>& body, const std::string& content_type, bool file = false,
                    std::function<void(std::string_view)> sink = {}, const BodyReader* reader = nullptr,
                    bool stay_on_origin = false) {
        RequestSpec spec;
        spec.method = method;
        spec.url = url;
        // The token goes only to the instance's own origin. The origin is read by the parser
        // that also picks the destination (the request is sent from this very parse), so a
        // URL that another reader would place elsewhere cannot take the token along.
        const CurlUrl target(url);
        spec.parsed_url = target.handle();
        if (base_origin && target.origin() == base_origin) spec.headers.push_back("Authorization: Bearer " + token);
        spec.headers.push_back("Accept: " + std::string(accept));
        if (body || reader) spec.headers.push_back("Content-Type: " + content_type);
        spec.body = body ? &*body : nullptr;
        spec.body_reader = reader;
        if (file) spec.stall_limit = options.stall_limit;
        else spec.timeout = options.timeout;
        spec.body_sink = std::move(sink);
        spec.env = options.env;
        spec.max_body = options.max_body;
        spec.keep_headers = false;  // only the content type is read
        spec.stay_on_origin = stay_on_origin;
        auto& proxy = ascii_lower(std::string_view(url).substr(0, 8)) == "https://" ? https_proxy : http_proxy;
        if (!proxy) proxy = choose_proxy(url, options.env);
        spec.proxy = &*proxy;
        Outcome out = perform_request(handle, spec);
        connections += out.new_connections;
        return out;
    }
};

Client::Client(std::string base_url, std::string token, ClientOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->handle = curl_easy_init();
    if (impl_->handle == nullptr) throw Error("failed to build the HTTP client (curl_easy_init)");
    prepare_handle(impl_->handle);
    while (!base_url.empty() && base_url.back() == '/') base_url.pop_back();
    impl_->base_url = std::move(base_url);
    impl_->token = std::move(token);
    impl_->base_origin = CurlUrl(impl_->base_url).origin();
    impl_->options = std::move(options);
    impl_->budget = MemoryBudget(impl_->options.max_read_memory);
}

Client::~Client() = default;
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;

const std::string& Client::base_url() const noexcept { return impl_->base_url; }

bool Client::is_own_origin(const std::string& url) const {
    return impl_->base_origin && request_origin(url) == impl_->base_origin;
}

std::uint64_t Client::max_read_bytes() const noexcept { return impl_->options.max_read_bytes; }

MemoryBudget& Client::memory_budget() noexcept { return impl_->budget; }

MemoryBoundExceeded Client::answer_too_large(const std::string& url, std::uint64_t limit) {
    return MemoryBoundExceeded(
        fmt::format("the answer from {} takes more than {} of memory in all; it cannot be read", url, size_text(limit)));
}

std::string size_text(std::uint64_t bytes) {
    constexpr std::uint64_t kib = 1024, mib = 1024 * kib, gib = 1024 * mib;
    if (bytes >= gib && bytes % gib == 0) return fmt::format("{} GiB", bytes / gib);
    if (bytes >= mib && bytes % mib == 0) return fmt::format("{} MiB", bytes / mib);
    if (bytes >= kib && bytes % kib == 0) return fmt::format("{} KiB", bytes / kib);
    return fmt::format("{} bytes", bytes);
}

long Client::connections_opened() const { return impl_->connections; }

const std::optional<AnsweredChange>& Client::last_answered_change() const noexcept { return impl_->answered; }

GetResult Client::get_with_retry(const std::string& url, std::string_view accept, Redirects redirects) {
    return get_with_retry_into(url, accept, nullptr, nullptr, redirects);
}

GetResult Client::get_with_retry_into(const std::string& url, std::string_view accept, DownloadSink* sink,
                                      std::uint64_t* size, Redirects redirects) {
    std::optional<ClientError> last;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0) {
            impl_->sleep(kBackoff[attempt - 1]);
            log::debug("youtrack_client::client", "retrying GET",
                       {{"url", url}, {"attempt", std::to_string(attempt)}});
        }
        std::function<void(std::string_view)> to_sink;
        if (sink != nullptr) {
            sink->restart();
            *size = 0;
            to_sink = [sink, size](std::string_view bytes) {
                sink->write(bytes);
                *size += bytes.size();
            };
        }
        const bool own_origin = redirects == Redirects::OwnOrigin;
        Outcome out = impl_->perform("GET", url, accept, std::nullopt, {}, sink != nullptr, std::move(to_sink),
                                     nullptr, own_origin);
        if (!out.sent) {
            last = ClientError::transport(url, out.error);
            continue;
        }
        const long status = out.status;
        if (own_origin && http::follows_location(status) && out.redirect_url) {
            GetResult refused{std::move(out.body), std::move(out.content_type), std::move(out.url)};
            refused.refused_redirect = std::move(out.redirect_url);
            return refused;
        }
        if (http::classify_status(status) == http::StatusClass::Success) {
            if (!out.error.empty()) throw ClientError::transport(url, out.error);
            return GetResult{std::move(out.body), std::move(out.content_type), std::move(out.url)};
        }
        // Named by the URL that answered: after a redirect, that may be another server.
        std::string body = out.error.empty() ? utf8_lossy(out.body) : std::string();
        if (http::classify_status(status) == http::StatusClass::ServerError) {
            last = ClientError::status(static_cast<std::uint16_t>(status), out.url, std::move(body));
            continue;
        }
        throw ClientError::status(static_cast<std::uint16_t>(status), out.url, std::move(body));
    }
    throw *last;
}

std::string Client::send_once(const char* method, const std::string& url, const std::optional<std::string>& json_body,
                              const MultipartForm* form, Answer answer, ChangedRecord record) {
    std::string content_type = "application/json";
    std::optional<MultipartBody> multipart;
    BodyReader reader;
    if (form != nullptr) {
        const std::string boundary = make_boundary();
        multipart.emplace(*form, boundary);
        reader.size = multipart->size();
        reader.read = [&](char* buffer, std::size_t max) { return multipart->read(buffer, max); };
        reader.seek = [&](std::uint64_t offset) { multipart->seek(offset); };
        content_type = "multipart/form-data; boundary=" + boundary;
    }
    // A change sent after one that was answered: a failure now is this change's own.
    impl_->answered.reset();
    Outcome out = impl_->perform(method, url, "application/json", json_body, content_type, form != nullptr, {},
                                 form != nullptr ? &reader : nullptr);
    // The request went out, and what became of it is unknown: it is not sent again (a retry
    // would make the change twice), and the error says that it may have been made.
    const auto unanswered = [&] {
        return ClientError::transport(
            url, out.request_sent ? fmt::format("{}; {}", out.error, MAY_HAVE_BEEN_MADE) : out.error);
    };
    if (!out.sent) throw unanswered();
    const long status = out.status;
    const auto kind = http::classify_status(status);
    if (kind == http::StatusClass::Success) {
        impl_->answered = AnsweredChange{method, out.url, status};
        if (!out.error.empty()) throw unanswered();
        if (is_web_page(out.content_type, out.body)) {
            throw ClientError::status(static_cast<std::uint16_t>(status), out.url,
                                      "the server answered with a web page, not YouTrack's API; it did not confirm "
                                      "the change");
        }
        const ExpectedAnswer expected{answer == Answer::Ignored, answer == Answer::Records, record.id};
        if (auto unconfirmed = why_unconfirmed(out.url, out.body, expected)) {
            if (!(unconfirmed->other_record && record.is_issue &&
                  issue_now_named(*this, record.id, *unconfirmed->other_record)))
                throw ClientError::unconfirmed(method, out.url, std::move(unconfirmed->reason));
        }
        return std::move(out.body);
    }
    if (kind == http::StatusClass::Redirect) {
        // Only the redirects that keep a change's method and body, within the origin the token
        // belongs to, are followed (see RequestSpec::follow_redirects): this one would have lost
        // the change on the way, or sent it where nobody vouches for the answer.
        std::string place = "redirect without a Location";
        if (out.redirect_url) {
            const auto there = request_origin(*out.redirect_url);
            const bool elsewhere = there && there != request_origin(out.url);
            place = "redirect to " + *out.redirect_url + (elsewhere ? ", another origin," : "");
        }
        throw ClientError::status(static_cast<std::uint16_t>(status), out.url,
                                  place + " not followed; the server did not confirm the change");
    }
    std::string text = out.error.empty() ? utf8_lossy(out.body) : std::string();
    throw ClientError::status(static_cast<std::uint16_t>(status), out.url, std::move(text),
                              gateway_failure(status) ? MAY_HAVE_BEEN_MADE : "");
}

std::string Client::post_answer(std::string_view path, const nlohmann::ordered_json& body, ChangedRecord record) {
    return send_once("POST", base_url() + std::string(path), json::compact(body), nullptr, Answer::Record, record);
}

void Client::post_ignore(std::string_view path, const nlohmann::ordered_json& body, ChangedRecord record) {
    send_once("POST", base_url() + std::string(path), json::compact(body), nullptr, Answer::Ignored, record);
}

void Client::delete_ignore(std::string_view path) {
    send_once("DELETE", base_url() + std::string(path), std::nullopt, nullptr, Answer::Ignored);
}

StreamedDownload Client::download_to(std::string_view target, DownloadSink& sink) {
    StreamedDownload file;
    file.url = resolve_youtrack_url(base_url(), target);
    GetResult result = get_with_retry_into(file.url, "*/*", &sink, &file.size);
    file.content_type = std::move(result.content_type);
    return file;
}

}  // namespace youtrack_client::client
