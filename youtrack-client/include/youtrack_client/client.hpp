#pragma once
// The HTTP client core: the only place that talks HTTP to a YouTrack server.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "youtrack_client/env.hpp"
#include "youtrack_client/error.hpp"
#include "youtrack_client/http.hpp"
#include "youtrack_client/json_read.hpp"

namespace youtrack_client::client {

// What a failure says when a change may have reached the server: its answer was not the
// confirmation (or came after the change was answered), so the user must look before trying
// again; or no answer came at all.
inline constexpr std::string_view MAY_NOT_HAVE_BEEN_MADE = "the change may not have been made";
inline constexpr std::string_view MAY_HAVE_BEEN_MADE = "the server may have made the change";

// The failure of one request.
class ClientError : public Error {
public:
    enum class Kind { Status, Decode, Transport, Unconfirmed };

    // `note`, when given, follows the body in the message ("; {note}").
    static ClientError status(std::uint16_t status, std::string url, std::string body, std::string_view note = {});
    // `source` is the JSON reader's error; it becomes the cause.
    static ClientError decode(std::string url, std::exception_ptr source);
    // `source_text` is the HTTP layer's own description of the failure; it becomes the cause.
    static ClientError transport(std::string url, std::string source_text);
    // A 2xx answer to a change that does not show the change made (`reason` says what it is).
    static ClientError unconfirmed(std::string_view method, std::string url, std::string reason);

    Kind kind() const noexcept { return kind_; }
    std::uint16_t status_code() const noexcept { return status_; }
    const std::string& url() const noexcept { return url_; }
    const std::string& body() const noexcept { return body_; }
    // "Status { status: 404, url: \"...\", body: \"...\" }" and alike.
    std::string debug_string() const;

private:
    ClientError(Kind kind, std::string message, std::exception_ptr cause);
    Kind kind_;
    std::uint16_t status_ = 0;
    std::string url_;
    std::string body_;
};

// The cause carried by `ClientError::transport`: the HTTP layer's message.
class TransportFailure : public Error {
public:
    using Error::Error;
};

// Receives the body of a file download piece by piece, so that no file is held in memory.
class DownloadSink {
public:
    virtual ~DownloadSink() = default;
    // A new attempt begins: whatever an earlier, failed attempt wrote is void.
    virtual void restart() = 0;
    // The next piece of the body. May throw: the transfer then stops and the exception
    // comes out of `Client::download_to` unchanged.
    virtual void write(std::string_view bytes) = 0;
};

// What `Client::download_to` fetched: the resolved URL, the answer's Content-Type (only when
// made of TAB and visible ASCII) and the number of body bytes handed to the sink.
struct StreamedDownload {
    std::string url;
    std::optional<std::string> content_type;
    std::uint64_t size = 0;
};

struct GetResult {
    std::string body;
    std::optional<std::string> content_type;
    std::string url;  // the URL that gave the answer (after the redirects followed)
    // Redirects::OwnOrigin only: where a redirect to another origin pointed. The answer is
    // then that redirect's own, not followed.
    std::optional<std::string> refused_redirect;
};

// Where the redirects of a read may lead. Only the token's own origin speaks for the token:
// a read whose answer must come from there (the token's user, the read that confirms a change)
// follows redirects within that origin only, looked at hop by hop, so that no answer that
// passed through another origin counts, wherever the redirects ended.
enum class Redirects { Anywhere, OwnOrigin };

// A change that the server answered with a 2xx status, whatever became of the answer.
struct AnsweredChange {
    std::string method;
    std::string url;
    long status = 0;
};

// The record a change is made to, when the caller knows it: the answer must name that record
// (an issue's `idReadable` ignoring ASCII case, or the database id the path was given).
struct ChangedRecord {
    ChangedRecord() = default;
    // Any record, by the id its path was given.
    ChangedRecord(std::string_view record_id) : id(record_id) {}  // NOLINT(google-explicit-constructor)
    ChangedRecord(const std::string& record_id) : id(record_id) {}  // NOLINT(google-explicit-constructor)
    // An issue, by the id as typed. An issue moved to another project still answers at its
    // former id, naming its new one; one read of the issue as typed then tells whether the
    // answer names the same issue.
    static ChangedRecord issue(std::string_view typed) {
        ChangedRecord record(typed);
        record.is_issue = true;
        return record;
    }

    std::string_view id;
    bool is_issue = false;
};

// The content of a multipart part, read piece by piece while the request is sent, so that a
// large file never has to be held in memory.
class UploadSource {
public:
    virtual ~UploadSource() = default;
    // The number of bytes the content holds; reading delivers exactly this many.
    virtual std::uint64_t size() const = 0;
    // Reading goes on from `offset` (0 before the first read; again when the body is sent anew).
    virtual void seek(std::uint64_t offset) = 0;
    // Fills `buffer` with up to `max` (at least 1) next bytes and returns how many. May throw:
    // the request then stops and the exception comes out of it unchanged.
    virtual std::size_t read(char* buffer, std::size_t max) = 0;
};

// One part of a multipart/form-data body.
struct MultipartPart {
    std::string name;
    std::string file_name;
    std::string bytes;
    // When set, the content is read from here instead of `bytes`; it must outlive the request.
    UploadSource* source = nullptr;
};
using MultipartForm = std::vector<MultipartPart>;

// The default bounds: the bytes of the bodies of one whole-collection read, and the memory
// that everything a command keeps from the server takes once decoded (so that no command, however
// many reads it makes, goes far past about 1 GiB).
inline constexpr std::uint64_t MAX_READ_BYTES = std::uint64_t{1} << 30;
inline constexpr std::uint64_t MAX_READ_MEMORY = std::uint64_t{1} << 30;

// What the records a command keeps from the server take, as estimated from the records, held
// against one bound for the whole command. Each read adds what it decoded; what the command
// has dropped is given back (see Scope).
class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t limit) : limit_(limit) {}

    std::uint64_t limit() const noexcept { return limit_; }
    std::uint64_t held() const noexcept { return held_; }
    // What may still be taken.
    std::uint64_t left() const noexcept { return held_ < limit_ ? limit_ - held_ : 0; }
    // What may be taken while `transient` more bytes are held for a moment (a body being decoded).
    std::uint64_t left_beside(std::uint64_t transient) const noexcept {
        return left() > transient ? left() - transient : 0;
    }
    // Adds `bytes`; false when the budget is now past its bound.
    bool take(std::uint64_t bytes) noexcept {
        held_ += bytes;
        return held_ <= limit_;
    }
    void give_back(std::uint64_t bytes) noexcept { held_ -= bytes < held_ ? bytes : held_; }

    // For records that are read and dropped within one stretch of code: when the scope ends,
    // everything taken while it lived is given back.
    class Scope {
    public:
        explicit Scope(MemoryBudget& budget) : budget_(budget), mark_(budget.held_) {}
        ~Scope() {
            if (budget_.held_ > mark_) budget_.held_ = mark_;
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        MemoryBudget& budget_;
        std::uint64_t mark_;
    };

private:
    std::uint64_t limit_;
    std::uint64_t held_ = 0;
};

// A read that would take the command past its memory bound. Unlike the failure of one request,
// which some commands pass over to go on with the next item, it ends the whole command.
class MemoryBoundExceeded : public Error {
public:
    using Error::Error;
};

// "1 GiB", "256 KiB", "1000 bytes": a size as the bounds' messages give it.
std::string size_text(std::uint64_t bytes);

// Waits between retries; tests replace it so that they do not sleep.
using Sleeper = std::function<void(std::chrono::milliseconds)>;

struct ClientOptions {
    // Whole-request limit, from connecting until the body is read.
    std::chrono::milliseconds timeout{10'000};
    // The largest answer body kept; past it a request fails as `Transport` with
    // "response body is larger than 256 MiB".
    std::size_t max_body = MAX_BODY_BYTES;
    // The most body bytes that one whole-collection read (all its pages together) may take.
    std::uint64_t max_read_bytes = MAX_READ_BYTES;
    // The most memory that the decoded records a command keeps from the server may take
    // (all its reads together), as estimated from the records themselves: small records cost
    // several times their bytes.
    std::uint64_t max_read_memory = MAX_READ_MEMORY;
    // File uploads and streamed downloads have no whole-request limit, since a large file on
    // a slow link takes as long as it takes; they fail when no byte moves for this long.
    std::chrono::milliseconds stall_limit{10'000};
    Sleeper sleeper;  // empty: std::this_thread::sleep_for
    // Where proxies are read from; null: the process environment. Must outlive the client.
    const Env* env = nullptr;
};

class Client {
public:
    Client(std::string base_url, std::string token, ClientOptions options = {});
    ~Client();
    Client(Client&&) noexcept;
    Client& operator=(Client&&) noexcept;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The base URL with every trailing "/" removed.
    const std::string& base_url() const noexcept;
    // Whether `url` is on the base URL's origin, the only one the token goes to (and so the
    // only one whose answers speak for it).
    bool is_own_origin(const std::string& url) const;

    // GET `url` up to three times (waiting 200 ms, then 800 ms) while the request cannot be
    // sent or the answer is 5xx. A 2xx body that cannot be read is not retried. With
    // Redirects::OwnOrigin a redirect that leaves the base URL's origin is not followed: its
    // answer is returned with `GetResult::refused_redirect` set.
    GetResult get_with_retry(const std::string& url, std::string_view accept,
                             Redirects redirects = Redirects::Anywhere);

    // GET base_url + path, decoded as T.
    template <class T>
    T get_json(std::string_view path) {
        std::string url = base_url() + std::string(path);
        GetResult result = get_with_retry(url, "application/json");
        return decode_kept<T>(url, result.body);
    }

    // Every change is confirmed by its answer before the call returns (see send_once), which
    // must name `record` where the caller knows it.
    template <class T>
    T post_json(std::string_view path, const nlohmann::ordered_json& body, ChangedRecord record = {}) {
        return decode_kept<T>(base_url() + std::string(path), post_answer(path, body, record));
    }
    // The same change, its confirmed answer (a record) left as text for the caller to read.
    std::string post_answer(std::string_view path, const nlohmann::ordered_json& body, ChangedRecord record = {});

    // A change whose answer is not kept: it is still confirmed, and may then be empty unless
    // the path's `fields` ask for the record back.
    void post_ignore(std::string_view path, const nlohmann::ordered_json& body, ChangedRecord record = {});
    void delete_ignore(std::string_view path);

    // Downloads a URL or path as the service gave it (see resolve_youtrack_url), retried like
    // get_with_retry, with the body handed to `sink` as it arrives and the stall limit in place
    // of the whole-request limit. The sink is restarted before every attempt.
    StreamedDownload download_to(std::string_view target, DownloadSink& sink);

    template <class T>
    T post_multipart_json(std::string_view path, const MultipartForm& form) {
        std::string url = base_url() + std::string(path);
        std::string answer = send_once("POST", url, std::nullopt, &form, Answer::Records);
        return decode_kept<T>(url, answer);
    }

    // ClientOptions::max_read_bytes.
    std::uint64_t max_read_bytes() const noexcept;
    // The command's budget for what it keeps from the server, bound by
    // ClientOptions::max_read_memory: every read of this client adds to it.
    MemoryBudget& memory_budget() noexcept;

    // Number of TCP connections this client has opened so far.
    long connections_opened() const;

    // The last change this client sent, when the server answered it with 2xx; none before the
    // first change, and none when the last change sent got no 2xx answer.
    const std::optional<AnsweredChange>& last_answered_change() const noexcept;

    // `body` (the answer from `url`) decoded as T; a failure is ClientError::decode.
    template <class T>
    static T decode_as(const std::string& url, std::string_view body) {
        try {
            return json::decode<T>(body);
        } catch (const json::JsonError&) {
            throw ClientError::decode(url, std::current_exception());
        }
    }

    // The same for a value the command keeps: the decode may take no more memory than the
    // budget has left beside the body (a body of many tiny values fails on the way, before it
    // exhausts memory, with MemoryBoundExceeded), and what it took stays on the budget.
    template <class T>
    T decode_kept(const std::string& url, std::string_view body) {
        MemoryBudget& budget = memory_budget();
        json::DecodeAllowance allowance(budget.left_beside(body.size()));
        try {
            T value = decode_as<T>(url, body);
            budget.take(allowance.used());
            return value;
        } catch (const json::AllowanceExceeded&) {
            throw answer_too_large(url, budget.limit());
        }
    }

private:
    static MemoryBoundExceeded answer_too_large(const std::string& url, std::uint64_t limit);

    // The retrying GET behind get_with_retry and download_to; with a sink, the 2xx body goes
    // there instead of the result.
    GetResult get_with_retry_into(const std::string& url, std::string_view accept, DownloadSink* sink,
                                  std::uint64_t* size, Redirects redirects = Redirects::Anywhere);

    // What a change's answer must be: anything that confirms it (Ignored: may be empty), the
    // changed record (an object), or the records made by an upload (a list of objects).
    enum class Answer { Ignored, Record, Records };

    // Sends one change (never again, whatever happens) and returns its 2xx body once the body
    // confirms the change; throws ClientError otherwise, also for a redirect that was not
    // followed (any redirect to another origin) and for an answer that is not YouTrack's (a
    // web page, text, an error object, a record without the id that `fields` asked for, or
    // one that names another `record`, unless that is the issue `record` now).
    std::string send_once(const char* method, const std::string& url, const std::optional<std::string>& json_body,
                          const MultipartForm* form, Answer answer, ChangedRecord record = {});

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Turns a URL the service returned into an absolute URL of the instance.
std::string resolve_youtrack_url(std::string_view base, std::string_view target);

}  // namespace youtrack_client::client
