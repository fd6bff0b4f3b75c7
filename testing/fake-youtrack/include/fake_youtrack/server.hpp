#pragma once
// The loopback fake YouTrack server.
//
//   fake_youtrack::FakeYouTrack server(fake_youtrack::Fixture::basic());
//   server.fault("GET", "/api/issues", Fault::status_code(503));   // the next such GET answers 503
//   ... run the client against server.base_url() with server.token() ...
//   server.requests();  server.connections();  server.unused_faults();
//
// It listens on 127.0.0.1 on a free port and is ready when the constructor returns. Every
// request is recorded before anything else happens; then the bearer token and the body's
// Content-Type are checked (401, 415); then the first scripted fault that matches it is
// consumed; then the route table answers. The server is strict so that a client fault
// cannot pass a test: search attributes and command texts it does not know are 400s, and a
// server destroyed with scripted faults left fails the running test.
// Accepted connections are counted where httplib hands each one to a worker; stop() shuts
// idle keep-alive connections down at once.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fake_youtrack/fixture.hpp"
#include "fake_youtrack/projection.hpp"
#include "fake_youtrack/store.hpp"

namespace fake_youtrack {

using Headers = std::vector<std::pair<std::string, std::string>>;

// One part of a multipart/form-data body.
struct FormPart {
    std::string name;
    std::string filename;
    std::string content_type;  // empty when the part had none
    std::string content;  // empty when the server does not keep uploads
    std::uint64_t size = 0;  // bytes received, kept or not
};

struct RecordedRequest {
    std::string method;
    std::string target;  // path and query exactly as received (undecoded)
    std::string path;    // the target before "?", undecoded
    std::vector<std::string> segments;  // path segments, each percent-decoded
    std::vector<std::pair<std::string, std::string>> query_params;  // decoded, in order
    Headers headers;
    std::string body;              // empty for multipart bodies: see `parts`
    std::vector<FormPart> parts;
    int remote_port = 0;

    // First header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
    // First query parameter of that (decoded) name.
    std::optional<std::string> query(std::string_view name) const;
    // The decoded path: segments joined with "/".
    std::string decoded_path() const;
};

// A scripted misbehaviour for one request. Build with the named constructors; the fields
// can be combined (a delay before a status, a status with extra headers, ...).
struct Fault {
    std::chrono::milliseconds delay{0};  // wait before answering (stop() cuts it short)
    int status = 0;                      // 0: after the delay, serve the request normally
    std::optional<std::string> body;     // none: a YouTrack error body for status >= 400
    std::string content_type = "application/json;charset=UTF-8";
    Headers headers;                     // extra headers, sent as given
    // Announce this Content-Length, send only `body`, then close the connection.
    std::optional<std::size_t> declared_length;
    // Send the body in pieces of `pace_chunk` bytes, waiting `pace_pause` before each.
    std::size_t pace_chunk = 0;
    std::chrono::milliseconds pace_pause{0};
    // After the body (shorter than `declared_length`), hold the connection silent until stop().
    bool stall = false;
    // Called with the request when the fault is taken, before the delay and the answer: lets a
    // test act while the client waits, at a known point instead of after a guessed delay.
    std::function<void(const RecordedRequest&)> on_arrival;

    static Fault status_code(int status, std::optional<std::string> body = std::nullopt);
    // Headers with Content-Length `declared_length`, then `partial_body`, then close.
    static Fault truncated(int status, std::string partial_body, std::size_t declared_length);
    static Fault delayed(std::chrono::milliseconds delay);  // then normal serving
    // Runs `fn` when the request arrives, then serves it normally.
    static Fault arrival(std::function<void(const RecordedRequest&)> fn);
    static Fault redirect(std::string location, int status = 302);
    // A file on a slow link that keeps moving: `chunk` bytes after every `pause`.
    static Fault paced(std::string body, std::size_t chunk, std::chrono::milliseconds pause,
                       std::string content_type = "application/octet-stream");
    // Headers announcing `declared_length`, `partial_body`, then silence until the server stops.
    static Fault stalled(std::string partial_body, std::size_t declared_length);
    // A web page where a file or JSON was expected.
    static Fault html(int status = 200);
    // An answer with exactly these headers and body (no Content-Type unless given).
    static Fault raw(int status, Headers headers, std::string body);
};

// What a route handler sees.
struct Call {
    const RecordedRequest& request;
    std::map<std::string, std::string> params;  // "{name}" segments of the route, decoded
    Store& store;
    const Fields* fields = nullptr;  // parsed `fields` parameter, null when absent
    std::size_t default_top = 42;

    std::optional<std::string> query(std::string_view name) const { return request.query(name); }
    const std::string& param(const std::string& name) const { return params.at(name); }
    // The request body as JSON; throws HttpError 400 when it is not.
    json body_json() const;
};

struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json;charset=UTF-8";
    Headers headers;
};

// Thrown by handlers; becomes {"error":..., "error_description":...} with the status.
struct HttpError {
    int status;
    std::string error;
    std::string description;
};

HttpError not_found(std::string what);  // 404, "Entity with id ... not found" style
HttpError bad_request(std::string description);

// Replies for handlers: one entity projected by `fields`, or a page of a collection
// (`$skip`, `$top`, at most `default_top` records without `$top`).
Reply entity_reply(const Call& call, const json& entity);
Reply collection_reply(const Call& call, const std::vector<json>& items);
Reply empty_reply();
// The page of a collection of `count` records that `$skip`/`$top` (or the default cap)
// select, as [begin, end); for handlers that project large collections themselves.
struct Page {
    std::size_t begin = 0;
    std::size_t end = 0;
};
Page page_of(const Call& call, std::size_t count);
Reply json_reply(const json& value, int status = 200);

using Handler = std::function<Reply(Call&)>;

struct ServerOptions {
    std::optional<std::string> token;  // overrides the fixture's token
    int port = 0;                      // 0: any free port
    bool require_auth = true;
    std::size_t default_top = 42;
    std::chrono::seconds keep_alive_timeout{60};
    bool record_requests = true;  // the standalone server has no use for the records
    // false: the content of multipart parts is only counted, so that a very large upload does
    // not have to fit in memory (its attachment then has the size but no content).
    bool keep_uploads = true;
};

class FakeYouTrack {
public:
    explicit FakeYouTrack(Fixture fixture = Fixture::basic(), ServerOptions options = {});
    ~FakeYouTrack();
    FakeYouTrack(const FakeYouTrack&) = delete;
    FakeYouTrack& operator=(const FakeYouTrack&) = delete;

    std::string base_url() const;  // "http://127.0.0.1:<port>"
    int port() const { return port_; }
    std::string token() const;

    // Scripts a fault for the next request that matches `method` ("GET", ... or "*") and
    // `path`: an exact path, or a prefix when it ends with "*" ("/api/issues/*"). The path
    // is compared with both the raw and the decoded request path, without the query.
    // Faults for the same route are consumed in the order given.
    void fault(std::string method, std::string path, Fault fault);
    void faults(const std::string& method, const std::string& path, std::vector<Fault> list);
    // "METHOD path" of every scripted fault that no request used yet. The destructor fails
    // the running test when any are left.
    std::vector<std::string> unused_faults() const;
    // Drops the faults not used yet, for a test that checks that they stay unused.
    void clear_faults();

    // Adds a route, or replaces the one with the same method and pattern. Patterns are
    // paths whose "{name}" segments match any one segment: "/api/issues/{id}/tags".
    void route(std::string method, std::string pattern, Handler handler);

    std::vector<RecordedRequest> requests() const;
    // Requests whose raw target starts with `prefix`.
    std::vector<RecordedRequest> requests_for(std::string_view prefix) const;
    void clear_requests();
    // Accepted TCP connections so far.
    std::size_t connections() const;

    // Runs `fn(Store&)` under the lock that handlers run under.
    template <class F>
    decltype(auto) with_store(F&& fn) {
        std::lock_guard lock(store_mutex_);
        return std::forward<F>(fn)(*store_);
    }
    std::vector<AppliedCommand> commands();

    // Stops listening and closes open connections; idempotent. Afterwards the port refuses.
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<Store> store_;
    mutable std::mutex store_mutex_;
    int port_ = 0;
    ServerOptions options_;
    friend struct Impl;
};

// Registers the standard YouTrack routes on a server (done by the constructor).
void add_standard_routes(FakeYouTrack& server);

}  // namespace fake_youtrack
