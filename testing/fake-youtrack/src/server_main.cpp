// fake-youtrack-server: the loopback fake YouTrack as a process, for demos and benchmarks.
//
//   fake-youtrack-server --port N|0 [--data FILE] [--token TOKEN] [--issues N] [--seed S]
//                        [--open-mine] [--attachment BYTES]... [--count-uploads] [--dump-fixture FILE]
//
// Prints "listening on http://127.0.0.1:<port>" once it accepts connections and serves
// until SIGTERM or SIGINT. --issues replaces the issues of the data with N generated ones;
// with --open-mine all of them are unresolved and assigned to the token's owner. Each
// --attachment adds an issue to the first project with a file of that many bytes,
// "file-<BYTES>.bin". With --count-uploads an uploaded file is counted, not kept: its
// attachment has the right size but no content (for uploads larger than memory should hold).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <pthread.h>

#include <fmt/format.h>

#include "fake_youtrack/fixture.hpp"
#include "fake_youtrack/server.hpp"

namespace {

[[noreturn]] void usage(const std::string& problem) {
    fmt::print(stderr, "fake-youtrack-server: {}\n", problem);
    fmt::print(stderr,
               "usage: fake-youtrack-server --port N|0 [--data FILE] [--token TOKEN] [--issues N] [--seed S]"
               " [--open-mine] [--attachment BYTES]... [--count-uploads] [--dump-fixture FILE]\n");
    std::exit(2);
}

unsigned long long number(const std::string& option, const std::string& text) {
    try {
        std::size_t used = 0;
        unsigned long long n = std::stoull(text, &used);
        if (used != text.size() || text.empty() || text[0] == '-') throw std::invalid_argument(text);
        return n;
    } catch (const std::exception&) {
        usage(fmt::format("{} needs a number, got '{}'", option, text));
    }
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    std::optional<std::string> data, token, dump;
    std::optional<std::size_t> issues;
    std::uint64_t seed = 1;
    bool open_mine = false;
    bool count_uploads = false;
    std::vector<std::uint64_t> attachments;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--port") {
            auto n = number(arg, value());
            if (n > 65535) usage("--port must be at most 65535");
            port = static_cast<int>(n);
        } else if (arg == "--data") {
            data = value();
        } else if (arg == "--token") {
            token = value();
        } else if (arg == "--issues") {
            issues = static_cast<std::size_t>(number(arg, value()));
        } else if (arg == "--seed") {
            seed = number(arg, value());
        } else if (arg == "--open-mine") {
            open_mine = true;
        } else if (arg == "--attachment") {
            attachments.push_back(number(arg, value()));
        } else if (arg == "--count-uploads") {
            count_uploads = true;
        } else if (arg == "--dump-fixture") {
            dump = value();
        } else if (arg == "--help" || arg == "-h") {
            usage("help");
        } else {
            usage("unknown argument '" + arg + "'");
        }
    }

    try {
        fake_youtrack::Fixture fixture = data ? fake_youtrack::Fixture::from_file(*data)
                                              : fake_youtrack::standard_world(1797206400000);
        if (issues) {
            fixture.document()["issues"] = fake_youtrack::json::array();
            fake_youtrack::generate_issues(fixture, *issues, seed, open_mine);
        }
        if (token) fixture.token(*token);
        for (const std::uint64_t bytes : attachments) {
            std::string content(static_cast<std::size_t>(bytes), '\0');
            // Printable bytes: the fixture is JSON, whose texts must be UTF-8.
            static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+/";
            for (std::size_t i = 0; i < content.size(); ++i) content[i] = alphabet[((i * 2654435761u) >> 24) % 64];
            if (fixture.document()["projects"].empty()) throw std::runtime_error("--attachment needs a project in the data");
            const std::string project = fixture.document()["projects"][0]["shortName"].get<std::string>();
            fixture.issue(project, fmt::format("Holds a file of {} bytes", bytes)).attachment(fmt::format("file-{}.bin", bytes), std::move(content), "application/octet-stream");
        }
        if (dump) {
            std::string tmp = *dump + ".tmp";
            {
                std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
                out << fixture.document().dump(2, ' ', false, fake_youtrack::json::error_handler_t::replace) << "\n";
                if (!out) throw std::runtime_error("cannot write " + tmp);
            }
            if (std::rename(tmp.c_str(), dump->c_str()) != 0) throw std::runtime_error("cannot replace " + *dump);
            return 0;
        }

        // Block the stop signals in every thread; this one waits for them.
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGTERM);
        sigaddset(&signals, SIGINT);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);

        fake_youtrack::ServerOptions options;
        options.port = port;
        options.record_requests = false;
        options.keep_uploads = !count_uploads;
        fake_youtrack::FakeYouTrack server(std::move(fixture), options);
        std::cout << "listening on " << server.base_url() << std::endl;

        int received = 0;
        sigwait(&signals, &received);
        server.stop();
        return 0;
    } catch (const std::exception& e) {
        fmt::print(stderr, "fake-youtrack-server: {}\n", e.what());
        return 1;
    }
}
