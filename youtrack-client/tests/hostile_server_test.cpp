// The client against servers that misbehave on purpose: endless or oversized bodies, paging
// that never advances, redirects of a single request to another origin.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "fake_youtrack/server.hpp"
#include "fake_youtrack/socket.hpp"
#include "youtrack_client/agile.hpp"
#include "youtrack_client/api.hpp"
#include "youtrack_client/articles.hpp"
#include "youtrack_client/client.hpp"
#include "youtrack_client/http.hpp"
#include "youtrack_client/issue_reading.hpp"
#include "youtrack_client/paging.hpp"
#include "youtrack_client/work_items.hpp"

using fake_youtrack::Fault;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using youtrack_client::client::Client;
using youtrack_client::client::ClientError;
using youtrack_client::client::ClientOptions;
using youtrack_client::json::Value;
namespace api = youtrack_client::api;
namespace models = youtrack_client::models;
namespace http = youtrack_client::http;
using namespace std::chrono_literals;

namespace {

// A loopback server that answers every connection with a chunked 200 body that never ends,
// until the client hangs up.
class EndlessBodyServer {
public:
    EndlessBodyServer() : listener_(fake_youtrack::Socket::listen_loopback(4)), port_(listener_.local_port()) {
        thread_ = std::thread([this] { serve(); });
    }
    ~EndlessBodyServer() {
        stopping_ = true;
        thread_.join();
    }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int connections() const { return connections_; }

private:
    void serve() {
        while (!stopping_) {
            if (!listener_.wait_readable(50ms)) continue;
            const fake_youtrack::Socket conn = listener_.accept();
            if (!conn) return;
            ++connections_;
            char request[4096];
            (void)conn.receive(request, sizeof request);
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
            const std::string chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
            bool open = conn.send_all(head);
            while (open && !stopping_) open = conn.send_all(chunk);
        }
    }

    fake_youtrack::Socket listener_;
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

// A page of 100 records for page number `n`, made by `record(n, i)`.
std::string page_of_records(int n, const std::function<std::string(int, int)>& record) {
    std::string body = "[";
    for (int i = 0; i < 100; ++i) body += (i ? "," : "") + record(n, i);
    return body + "]";
}

// Serves "/api/things" with full pages made by `page(n)` for "$skip" = 100 n, and an empty
// page from the twentieth on, so that a read the client fails to stop still ends.
void serve_things(FakeYouTrack& server, std::function<std::string(int)> page) {
    server.route("GET", "/api/things", [page = std::move(page)](fake_youtrack::Call& call) {
        const int n = std::stoi(call.query("$skip").value_or("0")) / 100;
        fake_youtrack::Reply reply;
        reply.body = n < 20 ? page(n) : "[]";
        return reply;
    });
}

std::string invalid_message_of(const std::function<void()>& read) {
    try {
        read();
    } catch (const api::ApiError& e) {
        EXPECT_EQ(e.kind(), api::ApiError::Kind::Invalid);
        return e.message();
    } catch (const youtrack_client::client::MemoryBoundExceeded& e) {
        return e.message();
    }
    return "<the read ended>";
}

TEST(HostileServer, PagingStopsWhenPagesRepeatAnyEarlierPageOrRecord) {
    struct Case {
        std::string name;
        std::function<std::string(int)> page;
        std::uint32_t failing_skip;
        std::string reason;  // the message before " for $skip=" / " again for $skip="
    };
    auto numbered = [](std::string prefix) {
        return [prefix](int n, int i) { return fmt::format(R"({{"id":"{}{}","n":{}}})", prefix, i, n); };
    };
    const std::vector<Case> cases = {
        {"the same records with a field that changes every time",
         [&](int n) { return page_of_records(n, numbered("1-")); }, 100, "the record \"1-0\" again"},
        {"two pages in turn",
         [&](int n) { return page_of_records(0, numbered(n % 2 ? "2-" : "1-")); }, 200, "the same page again"},
        {"two sets of records in turn, changing every time",
         [&](int n) { return page_of_records(n, numbered(n % 2 ? "2-" : "1-")); }, 200, "the record \"1-0\" again"},
        {"records known by their readable id only",
         [](int n) {
             return page_of_records(
                 n, [](int k, int i) { return fmt::format(R"({{"idReadable":"DEMO-{}","summary":"{}"}})", i, k); });
         },
         100, "the record \"DEMO-0\" again"},
        {"records of a later page already sent on an earlier one",
         [](int n) {
             return page_of_records(n, [](int k, int i) { return fmt::format(R"({{"id":"{}"}})", k * 50 + i); });
         },
         100, "the record \"50\" again"},
    };
    // The records are checked once decoded, whether as plain values or as a described record
    // (articles have both an "id" and an "idReadable").
    const std::vector<std::pair<std::string, std::function<void(Client&)>>> reads = {
        {"values", [](Client& client) { (void)api::fetch_all_pages<Value>(client, "/api/things"); }},
        {"articles", [](Client& client) { (void)api::fetch_all_pages<models::Article>(client, "/api/things"); }},
    };
    for (const auto& c : cases) {
        for (const auto& [kind, read] : reads) {
            FakeYouTrack server;
            serve_things(server, c.page);
            Client client = client_for(server.base_url(), server.token(), youtrack_client::MAX_BODY_BYTES);
            const std::string message = invalid_message_of([&, &read = read] { read(client); });
            const std::string url = fmt::format("{}/api/things?$top=100&$skip={}", server.base_url(), c.failing_skip);
            const std::string tail = c.reason.starts_with("the record")
                                         ? "; its pages overlap, so the whole list cannot be read"
                                         : "; it seems to ignore \"$skip\", so the whole list cannot be read";
            const std::string what = c.name + ", read as " + kind;
            EXPECT_EQ(message, fmt::format("the server sent {} for $skip={} ({}){}", c.reason, c.failing_skip, url, tail))
                << what;
            EXPECT_EQ(server.requests_for("/api/things").size(), c.failing_skip / 100 + 1) << what;
        }
    }
}

TEST(HostileServer, AWholeReadIsBoundedInBytes) {
    // Fresh records on every page, about 410 KB a page: the third page passes 1 MiB.
    FakeYouTrack server;
    serve_things(server, [](int n) {
        return page_of_records(n, [n](int, int i) {
            return fmt::format(R"({{"id":"{}-{}","login":"{}"}})", n, i, std::string(4000, 'x'));
        });
    });
    ClientOptions options;
    options.max_read_bytes = 1024 * 1024;
    Client client(server.base_url(), server.token(), options);
    EXPECT_EQ(invalid_message_of([&] { (void)api::fetch_all_pages<Value>(client, "/api/things"); }),
              "the list at $skip=200 (" + server.base_url() +
                  "/api/things?$top=100&$skip=200) is larger than 1 MiB in all; the whole list cannot be read");
    EXPECT_EQ(server.requests_for("/api/things").size(), 3u);
    EXPECT_EQ(ClientOptions().max_read_bytes, std::uint64_t{1} << 30);  // 1 GiB unless a caller says otherwise
}

TEST(HostileServer, AWholeReadIsBoundedInTheMemoryItsRecordsTake) {
    // Fresh small records on every page: once decoded they take several times their bytes, so
    // a bound on the bytes alone lets memory grow far past it. 20 pages of 2.5 to 4.5 KB each.
    struct Case {
        std::string name;
        std::function<std::string(int, int)> record;
        std::function<void(Client&)> read;
    };
    const std::vector<Case> cases = {
        {"boards with short ids and names",
         [](int n, int i) { return fmt::format(R"({{"id":"{}-{}","name":""}})", n, i); },
         [](Client& client) { (void)api::fetch_all_pages<models::AgileBoard>(client, "/api/things"); }},
        {"plain values that hold many small values",
         [](int n, int i) { return fmt::format(R"({{"id":"{}-{}","v":[[],[],[],[],[],[],[],[]]}})", n, i); },
         [](Client& client) { (void)api::fetch_all_pages<Value>(client, "/api/things"); }},
    };
    constexpr std::uint64_t bound = 256 * 1024;
    for (const auto& c : cases) {
        FakeYouTrack server;
        serve_things(server, [&](int n) { return page_of_records(n, c.record); });
        auto read_with = [&](std::uint64_t max_bytes, std::uint64_t max_memory) {
            ClientOptions options;
            options.max_read_bytes = max_bytes;
            options.max_read_memory = max_memory;
            Client client(server.base_url(), server.token(), options);
            server.clear_requests();
            return invalid_message_of([&] { c.read(client); });
        };

        // Bounded in bytes alone at that figure, the whole read goes through: 20 pages and the
        // empty one.
        EXPECT_EQ(read_with(bound, youtrack_client::client::MAX_READ_MEMORY), "<the read ended>") << c.name;
        EXPECT_EQ(server.requests_for("/api/things").size(), 21u) << c.name;

        // Bounded in memory, it stops within a few pages.
        const std::string message = read_with(youtrack_client::client::MAX_READ_BYTES, bound);
        const std::size_t pages = server.requests_for("/api/things").size();
        EXPECT_LT(pages, 20u) << c.name;
        const std::uint32_t skip = static_cast<std::uint32_t>(pages - 1) * 100;
        EXPECT_EQ(message, fmt::format("the list at $skip={} ({}/api/things?$top=100&$skip={}) takes more than 256 KiB of "
                                       "memory in all; the whole list cannot be read",
                                       skip, server.base_url(), skip))
            << c.name;
    }
    EXPECT_EQ(ClientOptions().max_read_memory, std::uint64_t{1} << 30);  // 1 GiB unless a caller says otherwise
}

// A client whose command may keep `max_read_memory` bytes of what it reads.
Client bounded_client(const FakeYouTrack& server, std::uint64_t max_read_memory) {
    ClientOptions options;
    options.max_read_memory = max_read_memory;
    return Client(server.base_url(), server.token(), options);
}

// One bound for everything a command keeps: each issue's sprints stay below it on their own,
// but the listing keeps them all. It stops with the memory error instead of passing it over as
// one issue's failure (which would let every further issue take as much again).
TEST(HostileServer, WhatACommandKeepsFromAllItsReadsIsBoundTogether) {
    constexpr std::uint64_t bound = 256 * 1024;
    const std::string name(2000, 'n');
    models::Sprint sample;
    sample.name = name;
    // About 40% of the bound for each issue's sprints, in one short page (whose body takes
    // about as much again while it is decoded).
    const int count = static_cast<int>(bound * 4 / 10 / api::detail::record_memory(sample));
    ASSERT_LT(count, 100);
    FakeYouTrack server;  // DEMO-1 to DEMO-3
    server.route("GET", "/api/issues/{id}/sprints", [&](fake_youtrack::Call& call) {
        std::string body = "[";
        for (int i = 0; i < count; ++i)
            body += fmt::format(R"({}{{"id":"{}-{}","name":"{}"}})", i ? "," : "", call.param("id"), i, name);
        fake_youtrack::Reply reply;
        reply.body = body + "]";
        return reply;
    });
    Client client = bounded_client(server, bound);
    std::size_t listed = 0;
    const std::string message = invalid_message_of(
        [&] { api::for_each_issue_page(client, "", [&](std::vector<models::Issue>& page) { listed += page.size(); }); });
    EXPECT_EQ(message, fmt::format("the list at $skip=0 ({}/api/issues/DEMO-2/sprints?fields=id,name&$top=100&$skip=0) "
                                   "takes more than 256 KiB of memory in all; the whole list cannot be read",
                                   server.base_url()));
    EXPECT_EQ(listed, 0u);
    EXPECT_TRUE(server.requests_for("/api/issues/DEMO-3/sprints").empty());

    // Inspecting an issue reads its comments, work items, sprints and links: the same. (A
    // part that cannot be read is otherwise only a warning.)
    server.route("GET", "/api/issues/{id}/comments", [&](fake_youtrack::Call&) {
        std::string body = "[";
        for (int i = 0; i < count; ++i) body += fmt::format(R"({}{{"id":"c-{}","text":"{}"}})", i ? "," : "", i, name);
        fake_youtrack::Reply reply;
        reply.body = body + "]";
        return reply;
    });
    Client inspecting = bounded_client(server, bound);
    EXPECT_EQ(invalid_message_of([&] { (void)api::inspect_issue(inspecting, "DEMO-1"); }),
              fmt::format("the list at $skip=0 ({}/api/issues/DEMO-1/sprints?fields={}&$top=100&$skip=0) takes more "
                          "than 256 KiB of memory in all; the whole list cannot be read",
                          server.base_url(), api::SPRINT_FIELDS));
}

// What a command has dropped leaves the budget: `work check` looks at each issue's work items
// in turn (2 issues, each about 60% of the bound, in many pages) and keeps none of them.
TEST(HostileServer, RecordsACommandDropsNoLongerCount) {
    constexpr std::uint64_t bound = 64 * 1024;
    FakeYouTrack server;
    server.route("GET", "/api/issues/{id}/timeTracking/workItems", [](fake_youtrack::Call& call) {
        const int skip = std::stoi(call.query("$skip").value_or("0"));
        const int top = std::stoi(call.query("$top").value_or("42"));
        std::string body = "[";
        for (int i = 0; i < top && skip + i < 2'450; ++i) body += fmt::format(R"({}{{"date":{}}})", i ? "," : "", skip + i);
        fake_youtrack::Reply reply;
        reply.body = body + "]";
        return reply;
    });
    Client client = bounded_client(server, bound);
    const api::WorkCheck result = api::check_work(client, 0, 1);
    EXPECT_TRUE(result.unchecked.empty());
    EXPECT_TRUE(result.missing.empty());
    EXPECT_EQ(server.requests_for("/api/issues/DEMO-3/timeTracking/workItems").size(), 25u);
    EXPECT_LT(client.memory_budget().held(), bound / 10);
}

// A single answer of very many tiny values is stopped while it is decoded, before it takes the
// memory its text promises (each "[]" becomes some fifty bytes), paged or not.
TEST(HostileServer, AnAnswerOfTinyValuesIsStoppedWhileDecoded) {
    std::string tiny = "[";
    for (int i = 0; i < 200'000; ++i) tiny += i ? ",[]" : "[]";
    tiny += "]";
    FakeYouTrack server;
    server.route("GET", "/api/things", [&](fake_youtrack::Call&) {
        fake_youtrack::Reply reply;
        reply.body = tiny;
        return reply;
    });
    Client client = bounded_client(server, 1024 * 1024);
    EXPECT_EQ(invalid_message_of([&] { (void)client.get_json<std::vector<Value>>("/api/things"); }),
              fmt::format("the answer from {}/api/things takes more than 1 MiB of memory in all; it cannot be read",
                          server.base_url()));
    EXPECT_EQ(invalid_message_of([&] { (void)api::fetch_all_pages<Value>(client, "/api/things"); }),
              fmt::format("the list at $skip=0 ({}/api/things?$top=100&$skip=0) takes more than 1 MiB of memory in "
                          "all; the whole list cannot be read",
                          server.base_url()));
    EXPECT_EQ(client.memory_budget().held(), 0u);
}

// What decoding counts as it goes never passes the estimate that the records are held to once
// decoded, so that the check on the way refuses nothing that the records would be let through.
TEST(HostileServer, DecodingCountsNoMoreThanTheRecordsAreEstimatedAt) {
    const auto counted = [](const auto& decoded, std::string_view text) {
        using T = typename std::remove_cvref_t<decltype(decoded)>::value_type;
        youtrack_client::json::DecodeAllowance allowance(std::uint64_t{1} << 40);
        const auto records = youtrack_client::json::decode<std::vector<T>>(text);
        std::uint64_t estimate = 0;
        for (const auto& r : records) estimate += api::detail::record_memory(r);
        EXPECT_GT(allowance.used(), 0u) << text;
        EXPECT_LE(allowance.used(), estimate) << text;
    };
    const std::string long_text(40, 'x');
    const std::string values = fmt::format(
        R"([[],{{}},[1,2,[3]],"{0}",{{"a":null,"b":"{0}","c":[{{}},{{"d":1,"e":2,"f":3,"g":4,"h":5}}]}},null,true,1.5])",
        long_text);
    counted(std::vector<Value>(), values);
    counted(std::vector<models::Sprint>(),
            fmt::format(R"([{{"id":"1","name":"{0}"}},{{"id":"2","name":""}},{{"id":"3","name":"short","archived":true}}])", long_text));
    counted(std::vector<models::Issue>(),
            fmt::format(R"([{{"idReadable":"A-1","summary":"{0}","customFields":[{{"name":"State","value":{{"name":"{0}"}}}},)"
                        R"({{"name":"x","value":null}}]}}])",
                        long_text));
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
