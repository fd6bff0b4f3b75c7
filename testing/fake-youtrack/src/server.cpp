#include "fake_youtrack/server.hpp"

#ifndef _WIN32
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>

#include "fake_youtrack/query.hpp"
#include "http.hpp"

#ifdef FAKE_YOUTRACK_WITH_GTEST
#include <gtest/gtest.h>
#endif

namespace fake_youtrack {

// ---------------------------------------------------------------------------------------
// Request, fault and reply helpers

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    std::string want = lower(name);
    for (const auto& [k, v] : headers) {
        if (lower(k) == want) return v;
    }
    return std::nullopt;
}

std::optional<std::string> RecordedRequest::query(std::string_view name) const {
    for (const auto& [k, v] : query_params) {
        if (k == name) return v;
    }
    return std::nullopt;
}

std::string RecordedRequest::decoded_path() const {
    std::string out;
    for (const auto& s : segments) out += "/" + s;
    return out.empty() ? "/" : out;
}

Fault Fault::status_code(int status, std::optional<std::string> body) {
    Fault f;
    f.status = status;
    f.body = std::move(body);
    return f;
}

Fault Fault::truncated(int status, std::string partial_body, std::size_t declared_length) {
    Fault f;
    f.status = status;
    f.body = std::move(partial_body);
    f.declared_length = declared_length;
    return f;
}

Fault Fault::paced(std::string body, std::size_t chunk, std::chrono::milliseconds pause, std::string content_type) {
    Fault f;
    f.status = 200;
    f.body = std::move(body);
    f.content_type = std::move(content_type);
    f.pace_chunk = chunk;
    f.pace_pause = pause;
    return f;
}

Fault Fault::stalled(std::string partial_body, std::size_t declared_length) {
    Fault f = truncated(200, std::move(partial_body), declared_length);
    f.content_type = "application/octet-stream";
    f.stall = true;
    return f;
}

Fault Fault::delayed(std::chrono::milliseconds delay) {
    Fault f;
    f.delay = delay;
    return f;
}

Fault Fault::arrival(std::function<void(const RecordedRequest&)> fn) {
    Fault f;
    f.on_arrival = std::move(fn);
    return f;
}

Fault Fault::redirect(std::string location, int status) {
    Fault f;
    f.status = status;
    f.body = "";
    f.content_type.clear();
    f.headers.emplace_back("Location", std::move(location));
    return f;
}

Fault Fault::html(int status) {
    Fault f;
    f.status = status;
    f.content_type = "text/html;charset=UTF-8";
    f.body =
        "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>YouTrack</title></head>"
        "<body><div id=\"app-root\">Loading YouTrack...</div><script src=\"/static/app.js\"></script></body></html>\n";
    return f;
}

Fault Fault::raw(int status, Headers headers, std::string body) {
    Fault f;
    f.status = status;
    f.content_type.clear();
    f.headers = std::move(headers);
    f.body = std::move(body);
    return f;
}

json Call::body_json() const {
    try {
        return json::parse(request.body);
    } catch (const json::exception& e) {
        throw bad_request(std::string("Malformed JSON: ") + e.what());
    }
}

HttpError not_found(std::string what) { return {404, "Not Found", "Entity with id " + what + " not found"}; }

HttpError bad_request(std::string description) { return {400, "bad_request", std::move(description)}; }

namespace {

std::string reason(int status) {
    switch (status) {
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 409: return "Conflict";
        case 415: return "Unsupported Media Type";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return fmt::format("HTTP {}", status);
    }
}

std::string error_body(const std::string& error, const std::string& description) {
    return json{{"error", error}, {"error_description", description}}.dump();
}

std::int64_t number_param(const Call& call, const char* name, std::int64_t fallback) {
    auto v = call.query(name);
    if (!v) return fallback;
    try {
        std::size_t used = 0;
        long long n = std::stoll(*v, &used);
        if (used != v->size()) throw std::invalid_argument(*v);
        return n;
    } catch (const std::exception&) {
        throw bad_request(fmt::format("Invalid value of {}: {}", name, *v));
    }
}

}  // namespace

Reply entity_reply(const Call& call, const json& entity) {
    Reply r;
    r.body = project(entity, call.fields).dump(-1, ' ', false, json::error_handler_t::replace);
    return r;
}

Page page_of(const Call& call, std::size_t count) {
    std::int64_t skip = std::max<std::int64_t>(0, number_param(call, "$skip", 0));
    std::int64_t top = number_param(call, "$top", static_cast<std::int64_t>(call.default_top));
    Page page;
    page.begin = std::min(count, static_cast<std::size_t>(skip));
    // A negative $top asks for everything, as on the service.
    page.end = top < 0 ? count : std::min(count, page.begin + static_cast<std::size_t>(top));
    return page;
}

Reply json_reply(const json& value, int status) {
    Reply r;
    r.status = status;
    r.body = value.dump(-1, ' ', false, json::error_handler_t::replace);
    return r;
}

Reply collection_reply(const Call& call, const std::vector<json>& items) {
    Page page = page_of(call, items.size());
    json out = json::array();
    for (std::size_t i = page.begin; i < page.end; ++i) out.push_back(project(items[i], call.fields));
    return json_reply(out);
}

Reply empty_reply() {
    Reply r;
    r.content_type.clear();
    return r;
}

// ---------------------------------------------------------------------------------------
// The HTTP server: httplib parses, writes and keeps connections alive; the fake counts the
// connections it accepts and closes them itself on stop.

namespace {

// httplib hands every accepted connection to its task queue exactly once, so a queue that
// counts what it is given counts connections.
class CountingQueue final : public httplib::TaskQueue {
public:
    explicit CountingQueue(std::atomic<std::size_t>& accepted) : accepted_(accepted) {}

    void enqueue(std::function<void()> fn) override {
        ++accepted_;
        pool_.enqueue(std::move(fn));
    }
    void shutdown() override { pool_.shutdown(); }

private:
    std::atomic<std::size_t>& accepted_;
    httplib::ThreadPool pool_{32};
};

// How long a connection may stand still in a request or a response before it is given up. A
// client on a loaded machine (one Wine program among dozens) can pause for many seconds in the
// middle of a large body, and the tests that stall on purpose stall the server, never the
// client. (On Windows a single blocking send of a whole body must also finish within this.)
constexpr time_t kStallSeconds = 60;

#ifdef _WIN32
// What the Windows form of stop() needs of httplib's Server that it keeps private: the member
// function that reads and answers one request of a connection. An explicit instantiation may
// name a private member; this one stores its pointer.
using ProcessRequest = bool (httplib::Server::*)(httplib::Stream&, bool, bool&, const std::function<void(httplib::Request&)>&);
struct ServerPrivates {
    static inline ProcessRequest process_request = nullptr;
};
template <ProcessRequest process_request>
struct ExposeServerPrivates {
    static inline const bool exposed = (ServerPrivates::process_request = process_request, true);
};
template struct ExposeServerPrivates<&httplib::Server::process_request>;

// httplib's server whose connections stop() can end (Windows has no list of a process's
// sockets to read, as /proc/self/fd is on Linux, and a socket shut down under a worker that
// waits for the next keep-alive request does not always wake it). A connection is served as
// httplib's own Server::process_and_close_socket does, with the settings given through this
// class, except that the wait for the next request also ends when the server stops.
class TrackingServer final : public httplib::Server {
public:
    TrackingServer& set_keep_alive_max_count(std::size_t count) {
        keep_alive_max_count_ = count;
        httplib::Server::set_keep_alive_max_count(count);
        return *this;
    }
    TrackingServer& set_keep_alive_timeout(time_t sec) {
        keep_alive_timeout_ = std::chrono::seconds(sec);
        httplib::Server::set_keep_alive_timeout(sec);
        return *this;
    }

    // Ends every connection: an idle one at once, one being read or written as its socket
    // is shut down, and one accepted from now on before its first request.
    void shut_down_connections(int) {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (const socket_t sock : serving_) ::shutdown(sock, SD_BOTH);
    }

private:
    bool process_and_close_socket(socket_t sock) override {
        {
            std::lock_guard lock(mutex_);
            serving_.push_back(sock);
        }
        bool ok = false;
        for (std::size_t count = keep_alive_max_count_; count > 0 && next_request_arrives(sock); --count) {
            httplib::detail::SocketStream stream(sock, kStallSeconds, 0, kStallSeconds, 0);
            bool connection_closed = false;
            ok = (this->*ServerPrivates::process_request)(stream, count == 1, connection_closed, nullptr);
            if (!ok || connection_closed) break;
        }
        // Closed while listed: a handle closed and reused meanwhile is never shut down.
        std::lock_guard lock(mutex_);
        serving_.erase(std::find(serving_.begin(), serving_.end(), sock));
        httplib::detail::shutdown_socket(sock);
        httplib::detail::close_socket(sock);
        return ok;
    }

    // Whether the connection has something to read before the keep-alive timeout, unless the
    // server stops first.
    bool next_request_arrives(socket_t sock) const {
        const auto give_up = std::chrono::steady_clock::now() + keep_alive_timeout_;
        while (!stopping_) {
            const auto ready = httplib::detail::select_read(sock, 0, 10000);
            if (ready < 0) return false;
            if (ready > 0) return true;
            if (std::chrono::steady_clock::now() > give_up) return false;
        }
        return false;
    }

    std::size_t keep_alive_max_count_ = CPPHTTPLIB_KEEPALIVE_MAX_COUNT;
    std::chrono::seconds keep_alive_timeout_{CPPHTTPLIB_KEEPALIVE_TIMEOUT_SECOND};
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<socket_t> serving_;
};
#else
using TrackingServer = httplib::Server;

// Shuts down every connected TCP socket of this process whose local end is 127.0.0.1:port.
// httplib keeps the sockets it accepted to itself, and a worker waiting for the next
// keep-alive request only gives up after the idle timeout; a socket shut down under it
// reads as closed at once. Each candidate is examined and shut down through a duplicate,
// so a descriptor that is closed and reused meanwhile is never touched.
void shut_down_connections(int port) {
    std::error_code ec;
    std::filesystem::directory_iterator fds("/proc/self/fd", ec);
    if (ec) return;
    for (const auto& entry : fds) {
        std::error_code link_ec;
        auto target = std::filesystem::read_symlink(entry.path(), link_ec);
        if (link_ec || !target.native().starts_with("socket:")) continue;
        int fd = -1;
        const std::string name = entry.path().filename().string();
        auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), fd);
        if (err != std::errc() || end != name.data() + name.size()) continue;
        int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) continue;
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t local_len = sizeof(local);
        socklen_t peer_len = sizeof(peer);
        if (::getsockname(copy, reinterpret_cast<sockaddr*>(&local), &local_len) == 0 && local.sin_family == AF_INET &&
            local.sin_addr.s_addr == htonl(INADDR_LOOPBACK) && ntohs(local.sin_port) == port &&
            ::getpeername(copy, reinterpret_cast<sockaddr*>(&peer), &peer_len) == 0) {
            ::shutdown(copy, SHUT_RDWR);
        }
        ::close(copy);
    }
}

#endif

struct Route {
    std::string method;
    std::vector<std::string> pattern;
    Handler handler;
    bool public_route = false;
};

struct FaultEntry {
    std::string method;
    std::string path;
    Fault fault;
};

// The route that answers a request, if any.
struct RouteMatch {
    std::optional<Route> route;
    std::map<std::string, std::string> params;
    bool path_known = false;  // some route has this path, perhaps for another method
};

bool path_matches(const std::string& pattern, const std::string& path) {
    if (!pattern.empty() && pattern.back() == '*') return path.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0;
    return path == pattern;
}

// A body that is not a multipart upload must be declared JSON: the service's resources
// read nothing else, and a client that forgets the header must not pass a test.
bool declared_json(const RecordedRequest& r) {
    if (r.body.empty() || !r.parts.empty()) return true;
    auto type = r.header("Content-Type");
    if (!type) return false;
    std::string media = lower(type->substr(0, type->find(';')));
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!media.empty() && blank(media.back())) media.pop_back();
    std::size_t start = 0;
    while (start < media.size() && blank(media[start])) ++start;
    return media.substr(start) == "application/json";
}

}  // namespace

struct FakeYouTrack::Impl {
    TrackingServer http;
    std::atomic<std::size_t> accepted{0};
    std::thread thread;
    std::vector<Route> routes;
    std::mutex mutex;  // requests, faults, routes
    std::vector<RecordedRequest> recorded;
    std::vector<FaultEntry> faults;
    std::condition_variable stop_cv;
    bool stopped = false;
    std::mutex stop_mutex;
    std::atomic<bool> listener_done{false};

    std::optional<Fault> take_fault(const RecordedRequest& r) {
        std::lock_guard lock(mutex);
        std::string decoded = r.decoded_path();
        for (auto it = faults.begin(); it != faults.end(); ++it) {
            if (it->method != "*" && it->method != r.method) continue;
            if (!path_matches(it->path, r.path) && !path_matches(it->path, decoded)) continue;
            Fault f = std::move(it->fault);
            faults.erase(it);
            return f;
        }
        return std::nullopt;
    }

    // Waits `delay` unless the server stops first; true when stopped.
    bool sleep(std::chrono::milliseconds delay) {
        std::unique_lock lock(stop_mutex);
        return stop_cv.wait_for(lock, delay, [&] { return stopped; });
    }

    // Shuts down the connections being served on `port` (see stop()).
    void close_connections(int port) {
#ifdef _WIN32
        http.shut_down_connections(port);
#else
        shut_down_connections(port);
#endif
    }

    RouteMatch find_route(const RecordedRequest& r);
    static void dispatch(FakeYouTrack& self, const RecordedRequest& r, RouteMatch match, httplib::Response& res);
};

namespace {

void write_reply(const Reply& reply, httplib::Response& res) {
    res.status = reply.status;
    res.body = reply.body;
    if (!reply.content_type.empty()) res.set_header("Content-Type", reply.content_type);
    for (const auto& [k, v] : reply.headers) res.set_header(k, v);
}

void write_error(const HttpError& e, httplib::Response& res) {
    Reply reply;
    reply.status = e.status;
    reply.body = error_body(e.error, e.description);
    write_reply(reply, res);
}

// What the unused faults of a server that is going away are reported through.
void report_unused_faults(const std::vector<std::string>& faults) {
    std::string list;
    for (const auto& f : faults) list += (list.empty() ? "" : ", ") + f;
#ifdef FAKE_YOUTRACK_WITH_GTEST
    ADD_FAILURE() << "fake YouTrack: scripted faults that no request used: " << list
                  << " (a test that means to leave them calls clear_faults())";
#else
    fmt::print(stderr, "fake YouTrack: scripted faults that no request used: {}\n", list);
#endif
}

RecordedRequest record(const httplib::Request& req, std::string body, std::vector<FormPart> parts) {
    RecordedRequest r;
    r.method = req.method;
    r.target = req.target;
    auto q = r.target.find('?');
    r.path = r.target.substr(0, q);
    r.segments = detail::split_path(r.path);
    if (q != std::string::npos) r.query_params = detail::parse_query_string(std::string_view(r.target).substr(q + 1));
    for (const auto& [k, v] : req.headers) {
        // httplib adds the peer's and its own address as pseudo headers.
        if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
        r.headers.emplace_back(k, v);
    }
    r.body = std::move(body);
    r.parts = std::move(parts);
    r.remote_port = req.remote_port;
    return r;
}

}  // namespace

FakeYouTrack::FakeYouTrack(Fixture fixture, ServerOptions options)
    : impl_(std::make_unique<Impl>()), store_(std::make_unique<Store>(fixture)), options_(options) {
    if (options_.token) store_->set_token(*options_.token);
    auto& http = impl_->http;
    http.new_task_queue = [impl = impl_.get()] { return new CountingQueue(impl->accepted); };
    http.set_keep_alive_max_count(1000000);
    http.set_tcp_nodelay(true);  // no 40 ms Nagle/delayed-ACK stall per keep-alive request
    http.set_keep_alive_timeout(options_.keep_alive_timeout.count());
    http.set_read_timeout(kStallSeconds);
    http.set_write_timeout(kStallSeconds);
    // Bodies are held in memory, so they are bounded; uploads that are only counted are not.
    if (options_.keep_uploads) http.set_payload_max_length(64 * 1024 * 1024);

    auto serve = [this](const httplib::Request& req, httplib::Response& res, std::string body,
                        std::vector<FormPart> parts) {
        RecordedRequest r = record(req, std::move(body), std::move(parts));
        if (options_.record_requests) {
            std::lock_guard lock(impl_->mutex);
            impl_->recorded.push_back(r);
        }
        RouteMatch match = impl_->find_route(r);
        // A request the service would refuse is refused before any scripted fault is
        // considered, so a fault cannot hide a client's mistake (and stays for a later request).
        try {
            std::lock_guard store_lock(store_mutex_);
            if (options_.require_auth && (!match.route || !match.route->public_route)) {
                auto auth = r.header("Authorization");
                if (!auth) throw HttpError{401, "Unauthorized", "You are not logged in."};
                // The scheme is case-insensitive (RFC 9110); the token is not.
                bool bearer = auth->size() >= 7 && lower(auth->substr(0, 7)) == "bearer ";
                if (!bearer || auth->substr(7) != store_->token()) throw HttpError{401, "Unauthorized", "Invalid token."};
            }
            if (!declared_json(r)) throw HttpError{415, "Unsupported Media Type", "HTTP 415 Unsupported Media Type"};
        } catch (const HttpError& e) {
            write_error(e, res);
            return;
        }
        auto fault = impl_->take_fault(r);
        if (fault) {
            if (fault->on_arrival) fault->on_arrival(r);
            if (fault->delay.count() > 0 && impl_->sleep(fault->delay)) {
                res.status = 503;
                return;
            }
            if (fault->status != 0) {
                res.status = fault->status;
                std::string fbody = fault->body ? *fault->body
                                    : fault->status >= 400
                                        ? error_body(reason(fault->status), fmt::format("HTTP {} {}", fault->status, reason(fault->status)))
                                        : std::string();
                for (const auto& [k, v] : fault->headers) res.set_header(k, v);
                if (fault->pace_chunk > 0 || fault->stall) {
                    auto shared = std::make_shared<std::string>(std::move(fbody));
                    const std::size_t length = std::max(fault->declared_length.value_or(0), shared->size());
                    // An empty type goes out as a present but empty Content-Type.
                    res.set_content_provider(
                        length, fault->content_type,
                        [shared, impl = impl_.get(), chunk = fault->pace_chunk, pause = fault->pace_pause](
                            size_t offset, size_t, httplib::DataSink& sink) {
                            if (offset >= shared->size()) {
                                impl->sleep(std::chrono::hours(1));  // silent until stop()
                                return false;
                            }
                            if (pause.count() > 0 && impl->sleep(pause)) return false;
                            const std::size_t n = chunk > 0 ? std::min(chunk, shared->size() - offset) : shared->size() - offset;
                            return sink.write(shared->data() + offset, n);
                        });
                    return;
                }
                if (fault->declared_length && *fault->declared_length > fbody.size()) {
                    // Announce more than is sent; failing the provider makes httplib close
                    // the connection after the partial body.
                    auto shared = std::make_shared<std::string>(std::move(fbody));
                    res.set_content_provider(
                        *fault->declared_length, fault->content_type.empty() ? "application/octet-stream" : fault->content_type,
                        [shared](size_t offset, size_t, httplib::DataSink& sink) {
                            if (offset == 0 && !shared->empty()) sink.write(shared->data(), shared->size());
                            return false;
                        });
                    return;
                }
                if (!fault->content_type.empty()) res.set_header("Content-Type", fault->content_type);
                res.body = std::move(fbody);
                return;
            }
        }
        Impl::dispatch(*this, r, std::move(match), res);
    };

    const bool keep_uploads = options_.keep_uploads;
    auto with_body = [this, serve, keep_uploads](const httplib::Request& req, httplib::Response& res,
                                                 const httplib::ContentReader& reader) {
        std::string body;
        std::vector<FormPart> parts;
        if (req.is_multipart_form_data()) {
            // The service refuses a body its multipart parser cannot read (a wrong boundary,
            // no closing delimiter); so does the fake, instead of serving what it got so far.
            const bool complete = reader(
                [&](const httplib::MultipartFormData& file) {
                    parts.push_back({file.name, file.filename, file.content_type, {}, 0});
                    return true;
                },
                [&](const char* data, size_t n) {
                    if (parts.empty()) return true;
                    if (keep_uploads) parts.back().content.append(data, n);
                    parts.back().size += n;
                    return true;
                });
            if (!complete || parts.empty()) {
                RecordedRequest r = record(req, {}, std::move(parts));
                if (options_.record_requests) {
                    std::lock_guard lock(impl_->mutex);
                    impl_->recorded.push_back(std::move(r));
                }
                write_error(HttpError{400, "Bad Request", "Malformed multipart/form-data body"}, res);
                return;
            }
        } else {
            reader([&](const char* data, size_t n) {
                body.append(data, n);
                return true;
            });
        }
        serve(req, res, std::move(body), std::move(parts));
    };
    auto without_reader = [serve](const httplib::Request& req, httplib::Response& res) {
        serve(req, res, req.body, {});
    };
    const std::string any = "[\\s\\S]*";
    http.Get(any, without_reader);
    http.Delete(any, without_reader);
    http.Options(any, without_reader);
    http.Post(any, with_body);
    http.Put(any, with_body);
    http.Patch(any, with_body);

    add_standard_routes(*this);

    if (options_.port == 0) {
        port_ = http.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("fake YouTrack: cannot bind 127.0.0.1");
    } else {
        if (!http.bind_to_port("127.0.0.1", options_.port)) {
            throw std::runtime_error(fmt::format("fake YouTrack: cannot bind 127.0.0.1:{}", options_.port));
        }
        port_ = options_.port;
    }
    impl_->thread = std::thread([this] {
        impl_->http.listen_after_bind();
        impl_->listener_done = true;
    });
    // The socket already listens, so connections queue from here on; waiting until the
    // accept loop runs makes stop() reliable right after construction.
    while (!impl_->http.is_running() && !impl_->listener_done) std::this_thread::yield();
}

FakeYouTrack::~FakeYouTrack() {
    stop();
    // A fault that no request used means the client did not do what the test expected.
    if (auto left = unused_faults(); !left.empty()) report_unused_faults(left);
}

void FakeYouTrack::stop() {
    {
        std::lock_guard lock(impl_->stop_mutex);
        if (impl_->stopped) return;
        impl_->stopped = true;
    }
    impl_->stop_cv.notify_all();
    // While the port still listens, no other socket of this process can have it as its
    // local port, so every match is one of ours.
    impl_->close_connections(port_);
    impl_->http.stop();
    // A connection accepted in between leaves its worker waiting; look again now and then
    // until httplib has wound down its workers.
    for (int round = 1; !impl_->listener_done; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (round % 20 == 0) impl_->close_connections(port_);
    }
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FakeYouTrack::base_url() const { return fmt::format("http://127.0.0.1:{}", port_); }

std::string FakeYouTrack::token() const {
    std::lock_guard lock(store_mutex_);
    return store_->token();
}

void FakeYouTrack::fault(std::string method, std::string path, Fault fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.push_back({std::move(method), std::move(path), std::move(fault)});
}

void FakeYouTrack::faults(const std::string& method, const std::string& path, std::vector<Fault> list) {
    for (auto& f : list) fault(method, path, std::move(f));
}

std::vector<std::string> FakeYouTrack::unused_faults() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<std::string> out;
    for (const auto& f : impl_->faults) out.push_back(f.method + " " + f.path);
    return out;
}

void FakeYouTrack::clear_faults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
}

void FakeYouTrack::route(std::string method, std::string pattern, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    Route r{std::move(method), detail::split_path(pattern), std::move(handler), false};
    // Serving files needs no token: the service signs their URLs.
    r.public_route = !r.pattern.empty() && r.pattern.size() >= 2 && r.pattern[0] == "api" && r.pattern[1] == "files";
    for (auto& existing : impl_->routes) {
        if (existing.method == r.method && existing.pattern == r.pattern) {
            existing = std::move(r);
            return;
        }
    }
    impl_->routes.push_back(std::move(r));
}

std::vector<RecordedRequest> FakeYouTrack::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->recorded;
}

std::vector<RecordedRequest> FakeYouTrack::requests_for(std::string_view prefix) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<RecordedRequest> out;
    for (const auto& r : impl_->recorded) {
        if (r.target.rfind(prefix, 0) == 0) out.push_back(r);
    }
    return out;
}

void FakeYouTrack::clear_requests() {
    std::lock_guard lock(impl_->mutex);
    impl_->recorded.clear();
}

std::size_t FakeYouTrack::connections() const { return impl_->accepted.load(); }

std::vector<AppliedCommand> FakeYouTrack::commands() {
    std::lock_guard lock(store_mutex_);
    return store_->commands;
}

RouteMatch FakeYouTrack::Impl::find_route(const RecordedRequest& r) {
    RouteMatch match;
    std::lock_guard lock(mutex);
    for (const auto& route : routes) {
        if (route.pattern.size() != r.segments.size()) continue;
        std::map<std::string, std::string> p;
        bool ok = true;
        for (std::size_t i = 0; i < route.pattern.size() && ok; ++i) {
            const auto& seg = route.pattern[i];
            if (seg.size() >= 2 && seg.front() == '{' && seg.back() == '}') {
                p[seg.substr(1, seg.size() - 2)] = r.segments[i];
            } else {
                ok = seg == r.segments[i];
            }
        }
        if (!ok) continue;
        match.path_known = true;
        if (route.method == r.method || (r.method == "HEAD" && route.method == "GET")) {
            match.route = route;
            match.params = std::move(p);
            break;
        }
    }
    return match;
}

void FakeYouTrack::Impl::dispatch(FakeYouTrack& self, const RecordedRequest& r, RouteMatch match, httplib::Response& res) {
    try {
        std::lock_guard store_lock(self.store_mutex_);
        if (!match.route) {
            if (match.path_known) throw HttpError{405, "Method Not Allowed", "HTTP 405 Method Not Allowed"};
            throw HttpError{404, "Not Found", "HTTP 404 Not Found"};
        }
        Fields fields;
        Call call{r, std::move(match.params), *self.store_, nullptr, self.options_.default_top};
        if (auto f = r.query("fields")) {
            try {
                fields = parse_fields(*f);
            } catch (const FieldsSyntaxError& e) {
                throw bad_request(e.what());
            }
            call.fields = &fields;
        }
        write_reply(match.route->handler(call), res);
    } catch (const HttpError& e) {
        write_error(e, res);
    } catch (const QueryError& e) {
        write_error(bad_request(e.what()), res);
    } catch (const std::exception& e) {
        write_error(HttpError{500, "server_error", e.what()}, res);
    }
}

}  // namespace fake_youtrack
