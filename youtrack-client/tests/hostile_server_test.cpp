// The client against servers that misbehave on purpose: endless or oversized bodies, paging
// that never advances, redirects of a single request to another origin.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "fake_youtrack/server.hpp"
#include "youtrack_client/api.hpp"
#include "youtrack_client/client.hpp"
#include "youtrack_client/http.hpp"
#include "youtrack_client/paging.hpp"

using fake_youtrack::Fault;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using youtrack_client::client::Client;
using youtrack_client::client::ClientError;
using youtrack_client::client::ClientOptions;
using youtrack_client::json::Value;
namespace api = youtrack_client::api;
namespace http = youtrack_client::http;
using namespace std::chrono_literals;

namespace {

// A loopback server that answers every connection with a chunked 200 body that never ends,
// until the client hangs up.
class EndlessBodyServer {
public:
    EndlessBodyServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~EndlessBodyServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int connections() const { return connections_; }

private:
    void serve() {
        while (!stopping_) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            ++connections_;
            char request[4096];
            (void)::recv(fd, request, sizeof request, 0);
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
            const std::string chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
            bool open = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) > 0;
            while (open && !stopping_) open = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0;
            ::close(fd);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

Client client_for(const std::string& base_url, const std::string& token, std::size_t max_body) {
    ClientOptions options;
    options.timeout = 20s;
    options.max_body = max_body;
    options.sleeper = [](std::chrono::milliseconds) {};
    return Client(base_url, token, options);
}

ClientError client_error_of(const std::function<void()>& request) {
    try {
        request();
    } catch (const ClientError& e) {
        return e;
    }
    ADD_FAILURE() << "no ClientError thrown";
    return ClientError::status(0, "", "");
}

TEST(HostileServer, AnEndlessBodyStopsAtTheLimitWithoutARetry) {
    EndlessBodyServer server;
    Client client = client_for(server.base_url(), "t", 1024 * 1024);
    const ClientError e = client_error_of([&] { (void)client.get_json<Value>("/api/issues"); });
    EXPECT_EQ(e.kind(), ClientError::Kind::Transport);
    EXPECT_EQ(e.message(), "transport error to " + server.base_url() + "/api/issues: response body is larger than 1 MiB");
    EXPECT_EQ(server.connections(), 1);

    // The single requests of login and the update check are bounded too.
    http::Request request;
    request.url = server.base_url() + "/api/users/me";
    request.max_body = 100'000;
    const http::Response response = http::send(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "");
    EXPECT_EQ(response.body_error, "response body is larger than 100000 bytes");
}

TEST(HostileServer, AnAnnouncedBodyPastTheDefaultLimitIsRefusedBeforeItIsRead) {
    FakeYouTrack server;
    // 300 MiB announced; the fake sends a few bytes and hangs up.
    server.fault("GET", "/api/issues", Fault::truncated(200, "[", std::size_t{300} * 1024 * 1024));
    Client client(server.base_url(), server.token());
    const ClientError e = client_error_of([&] { (void)client.get_json<Value>("/api/issues"); });
    EXPECT_EQ(e.message(), "transport error to " + server.base_url() + "/api/issues: response body is larger than 256 MiB");
    EXPECT_EQ(server.requests_for("/api/issues").size(), 1u);
    EXPECT_TRUE(server.unused_faults().empty());
}

Fixture users(int count) {
    Fixture f;
    for (int i = 0; i < count; ++i) f.user("user" + std::to_string(i), "User " + std::to_string(i));
    return f;
}

TEST(HostileServer, EveryPagedReadGoesThroughTheSharedPagingLoop) {
    FakeYouTrack server(users(149));  // and "me"
    Client client = client_for(server.base_url(), server.token(), youtrack_client::MAX_BODY_BYTES);
    const auto all = api::fetch_all_pages<youtrack_client::models::User>(client, "/api/users?fields=id,login");
    ASSERT_EQ(all.size(), 150u);
    const auto requests = server.requests_for("/api/users");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/api/users?fields=id,login&$top=100&$skip=0");
    EXPECT_EQ(requests[1].target, "/api/users?fields=id,login&$top=100&$skip=100");
    EXPECT_EQ(api::page_path("/api/agiles", 100, 200), "/api/agiles?$top=100&$skip=200");
}

TEST(HostileServer, PagingStopsWhenTheServerIgnoresSkip) {
    Fixture f;
    f.project("DEMO", "Demo");
    for (int i = 0; i < 230; ++i) f.issue("DEMO", "Issue " + std::to_string(i + 1)).assignee("me");
    FakeYouTrack server(f);
    Client client = client_for(server.base_url(), server.token(), youtrack_client::MAX_BODY_BYTES);

    // The first page, served again for every later "$skip".
    const std::string first_page_path =
        "/api/issues?fields=idReadable,summary,customFields(name,value(login,fullName,presentation,name)),"
        "assignee(fullName,login)&query=for%3Ame&$top=100&$skip=0";
    const std::string first_page = client.get_with_retry(server.base_url() + first_page_path, "application/json").body;
    server.faults("GET", "/api/issues", {Fault::raw(200, {{"Content-Type", "application/json"}}, first_page),
                                         Fault::raw(200, {{"Content-Type", "application/json"}}, first_page)});
    try {
        (void)api::fetch_issues_all(client, "for:me");
        FAIL() << "expected an ApiError";
    } catch (const api::ApiError& e) {
        EXPECT_EQ(e.kind(), api::ApiError::Kind::Invalid);
        const std::string second_page_url = server.base_url() +
                                            "/api/issues?fields=idReadable,summary,customFields(name,value(login,"
                                            "fullName,presentation,name)),assignee(fullName,login)&query=for%3Ame&"
                                            "$top=100&$skip=100";
        EXPECT_EQ(e.message(), "the server sent the same page again for $skip=100 (" + second_page_url +
                                   "); it seems to ignore \"$skip\", so the whole list cannot be read");
    }
    EXPECT_EQ(server.requests_for("/api/issues?").size(), 3u);  // the probe and two pages
}

TEST(HostileServer, ASingleRequestCanRefuseRedirectsToAnotherOrigin) {
    FakeYouTrack elsewhere;
    FakeYouTrack server;
    http::Request request;
    request.url = server.base_url() + "/api/users/me?fields=login";
    request.headers = {"Authorization: Bearer " + server.token()};
    request.cross_origin_redirects = false;

    // Within the origin the redirect is followed, with the token.
    server.fault("GET", "/api/users/me", Fault::redirect("/api/users/me?fields=login,fullName"));
    http::Response same = http::send(request);
    EXPECT_EQ(same.status, 200);
    EXPECT_EQ(same.url, server.base_url() + "/api/users/me?fields=login,fullName");
    EXPECT_FALSE(same.refused_redirect);
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer " + server.token());

    // Another origin (the same host on another port) is not visited.
    const std::string target = elsewhere.base_url() + "/api/users/me?fields=login";
    server.fault("GET", "/api/users/me", Fault::redirect(target, 307));
    http::Response other = http::send(request);
    EXPECT_EQ(other.status, 307);
    EXPECT_EQ(other.refused_redirect, target);
    EXPECT_TRUE(elsewhere.requests().empty());

    // By default a redirect anywhere is followed (the update registry's downloads need that),
    // and the token stays behind.
    server.fault("GET", "/api/users/me", Fault::redirect(target));
    request.cross_origin_redirects = true;
    http::Response followed = http::send(request);
    EXPECT_EQ(followed.url, target);
    ASSERT_EQ(elsewhere.requests().size(), 1u);
    EXPECT_FALSE(elsewhere.requests()[0].header("Authorization"));
}

}  // namespace
