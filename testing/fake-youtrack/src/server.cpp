#include "fake_youtrack/server.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <set>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>

#include "fake_youtrack/query.hpp"
#include "http.hpp"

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

Fault Fault::delayed(std::chrono::milliseconds delay) {
    Fault f;
    f.delay = delay;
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
// The HTTP server: httplib for parsing and writing, our own connection loop so that
// accepted connections can be counted and closed on stop.

namespace {

class SocketStream final : public httplib::Stream {
public:
    SocketStream(int sock, int read_timeout_ms, int write_timeout_ms)
        : sock_(sock), read_timeout_ms_(read_timeout_ms), write_timeout_ms_(write_timeout_ms) {}

    bool is_readable() const override { return buffer_pos_ < buffer_len_ || wait(POLLIN, read_timeout_ms_); }
    bool is_writable() const override { return wait(POLLOUT, write_timeout_ms_); }

    // httplib reads request lines a byte at a time, so reads go through a buffer.
    ssize_t read(char* ptr, size_t size) override {
        if (buffer_pos_ == buffer_len_) {
            if (!is_readable()) return -1;
            ssize_t n = 0;
            do {
                n = ::recv(sock_, buffer_, sizeof(buffer_), 0);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) return n;
            buffer_pos_ = 0;
            buffer_len_ = static_cast<std::size_t>(n);
        }
        std::size_t take = std::min(size, buffer_len_ - buffer_pos_);
        std::memcpy(ptr, buffer_ + buffer_pos_, take);
        buffer_pos_ += take;
        return static_cast<ssize_t>(take);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        for (;;) {
            ssize_t n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            return n;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
    socket_t socket() const override { return sock_; }
    // Bytes of a pipelined next request already read.
    bool buffered() const { return buffer_pos_ < buffer_len_; }

private:
    bool wait(short events, int timeout_ms) const {
        pollfd p{sock_, events, 0};
        for (;;) {
            int n = ::poll(&p, 1, timeout_ms);
            if (n < 0 && errno == EINTR) continue;
            return n > 0;
        }
    }

    void address(bool remote, std::string& ip, int& port) const {
        sockaddr_storage addr{};
        socklen_t len = sizeof(addr);
        int rc = remote ? ::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len)
                        : ::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len);
        if (rc != 0) return;
        char buf[INET6_ADDRSTRLEN] = {};
        if (addr.ss_family == AF_INET) {
            auto* in = reinterpret_cast<sockaddr_in*>(&addr);
            ::inet_ntop(AF_INET, &in->sin_addr, buf, sizeof(buf));
            port = ntohs(in->sin_port);
        } else if (addr.ss_family == AF_INET6) {
            auto* in = reinterpret_cast<sockaddr_in6*>(&addr);
            ::inet_ntop(AF_INET6, &in->sin6_addr, buf, sizeof(buf));
            port = ntohs(in->sin6_port);
        }
        ip = buf;
    }

    int sock_;
    int read_timeout_ms_;
    int write_timeout_ms_;
    char buffer_[16384];
    std::size_t buffer_pos_ = 0;
    std::size_t buffer_len_ = 0;
};

class HttpServer final : public httplib::Server {
public:
    std::atomic<std::size_t> accepted{0};

    // Wakes every connection waiting for its next request and refuses further ones.
    void close_connections() {
        std::lock_guard lock(sockets_mutex_);
        stopping_ = true;
        for (int s : sockets_) ::shutdown(s, SHUT_RDWR);
    }

private:
    // httplib calls this once per accepted connection, on a worker thread.
    bool process_and_close_socket(socket_t sock) override {
        {
            std::lock_guard lock(sockets_mutex_);
            if (stopping_) {
                ::close(sock);
                return false;
            }
            sockets_.insert(sock);
        }
        ++accepted;
        // Answers go out in two writes (head, body); without this a keep-alive client
        // waits for the delayed ACK on every request.
        int one = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        SocketStream stream(sock, static_cast<int>(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000),
                            static_cast<int>(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000));
        bool ok = false;
        std::size_t left = keep_alive_max_count_;
        const std::function<void(httplib::Request&)> no_setup;
        while (left > 0 && (stream.buffered() || wait_for_request(sock))) {
            bool connection_closed = false;
            ok = process_request(stream, left == 1, connection_closed, no_setup);
            if (!ok || connection_closed) break;
            --left;
        }
        {
            std::lock_guard lock(sockets_mutex_);
            sockets_.erase(sock);
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ok;
    }

    bool wait_for_request(int sock) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
        for (;;) {
            {
                std::lock_guard lock(sockets_mutex_);
                if (stopping_) return false;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{sock, POLLIN, 0};
            int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
            if (n > 0) return true;
            if (n < 0 && errno != EINTR) return false;
        }
    }

    std::mutex sockets_mutex_;
    std::set<int> sockets_;
    bool stopping_ = false;
};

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

bool path_matches(const std::string& pattern, const std::string& path) {
    if (!pattern.empty() && pattern.back() == '*') return path.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0;
    return path == pattern;
}

}  // namespace

struct FakeYouTrack::Impl {
    HttpServer http;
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

    static void dispatch(FakeYouTrack& self, const RecordedRequest& r, httplib::Response& res);
};

namespace {

void write_reply(const Reply& reply, httplib::Response& res) {
    res.status = reply.status;
    res.body = reply.body;
    if (!reply.content_type.empty()) res.set_header("Content-Type", reply.content_type);
    for (const auto& [k, v] : reply.headers) res.set_header(k, v);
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
    http.new_task_queue = [] { return new httplib::ThreadPool(32); };
    http.set_keep_alive_max_count(1000000);
    http.set_tcp_nodelay(true);  // no 40 ms Nagle/delayed-ACK stall per keep-alive request
    http.set_keep_alive_timeout(options_.keep_alive_timeout.count());
    http.set_payload_max_length(64 * 1024 * 1024);

    auto serve = [this](const httplib::Request& req, httplib::Response& res, std::string body,
                        std::vector<FormPart> parts) {
        RecordedRequest r = record(req, std::move(body), std::move(parts));
        if (options_.record_requests) {
            std::lock_guard lock(impl_->mutex);
            impl_->recorded.push_back(r);
        }
        auto fault = impl_->take_fault(r);
        if (fault) {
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
        Impl::dispatch(*this, r, res);
    };

    auto with_body = [serve](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        std::string body;
        std::vector<FormPart> parts;
        if (req.is_multipart_form_data()) {
            reader(
                [&](const httplib::MultipartFormData& file) {
                    parts.push_back({file.name, file.filename, file.content_type, {}});
                    return true;
                },
                [&](const char* data, size_t n) {
                    if (!parts.empty()) parts.back().content.append(data, n);
                    return true;
                });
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

FakeYouTrack::~FakeYouTrack() { stop(); }

void FakeYouTrack::stop() {
    {
        std::lock_guard lock(impl_->stop_mutex);
        if (impl_->stopped) return;
        impl_->stopped = true;
    }
    impl_->stop_cv.notify_all();
    impl_->http.stop();
    impl_->http.close_connections();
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

std::size_t FakeYouTrack::connections() const { return impl_->http.accepted.load(); }

std::vector<AppliedCommand> FakeYouTrack::commands() {
    std::lock_guard lock(store_mutex_);
    return store_->commands;
}

void FakeYouTrack::Impl::dispatch(FakeYouTrack& self, const RecordedRequest& r, httplib::Response& res) {
    auto* impl_ = self.impl_.get();
    auto& options_ = self.options_;
    auto& store_ = self.store_;
    std::optional<Route> found;
    bool path_known = false;
    std::map<std::string, std::string> params;
    {
        std::lock_guard lock(impl_->mutex);
        for (const auto& route : impl_->routes) {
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
            path_known = true;
            if (route.method == r.method || (r.method == "HEAD" && route.method == "GET")) {
                found = route;
                params = std::move(p);
                break;
            }
        }
    }
    try {
        std::lock_guard store_lock(self.store_mutex_);
        if (options_.require_auth && (!found || !found->public_route)) {
            auto auth = r.header("Authorization");
            if (!auth) throw HttpError{401, "Unauthorized", "You are not logged in."};
            // The scheme is case-insensitive (RFC 9110); the token is not.
            bool bearer = auth->size() >= 7 && lower(auth->substr(0, 7)) == "bearer ";
            if (!bearer || auth->substr(7) != store_->token()) throw HttpError{401, "Unauthorized", "Invalid token."};
        }
        if (!found) {
            if (path_known) throw HttpError{405, "Method Not Allowed", "HTTP 405 Method Not Allowed"};
            throw HttpError{404, "Not Found", "HTTP 404 Not Found"};
        }
        Fields fields;
        Call call{r, std::move(params), *store_, nullptr, options_.default_top};
        if (auto f = r.query("fields")) {
            try {
                fields = parse_fields(*f);
            } catch (const FieldsSyntaxError& e) {
                throw bad_request(e.what());
            }
            call.fields = &fields;
        }
        write_reply(found->handler(call), res);
    } catch (const HttpError& e) {
        Reply reply;
        reply.status = e.status;
        reply.body = error_body(e.error, e.description);
        write_reply(reply, res);
    } catch (const std::exception& e) {
        Reply reply;
        reply.status = 500;
        reply.body = error_body("server_error", e.what());
        write_reply(reply, res);
    }
}

}  // namespace fake_youtrack
