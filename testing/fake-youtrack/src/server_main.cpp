// fake-youtrack-server: the loopback fake YouTrack as a process, for demos and benchmarks.
//
//   fake-youtrack-server --port N|0 [--data FILE] [--token TOKEN] [--issues N] [--seed S]
//                        [--open-mine] [--attachment BYTES]... [--count-uploads] [--dump-fixture FILE]
//
// Prints "listening on http://127.0.0.1:<port>" once it accepts connections and serves
// until SIGTERM or SIGINT. On Windows it serves until Ctrl-C, Ctrl-Break or the console's
// closing, or, when its standard input is a pipe, until it reads the line "stop" or the end
// of it there (a test that started it closes the pipe; one that died closes it too). --issues replaces the issues of the data with N generated ones;
// with --open-mine all of them are unresolved and assigned to the token's owner. Each
// --attachment adds an issue to the first project with a file of that many bytes,
// "file-<BYTES>.bin". With --count-uploads an uploaded file is counted, not kept: its
// attachment has the right size but no content (for uploads larger than memory should hold).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <thread>
#else
#include <pthread.h>
#endif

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

#ifdef _WIN32
// Set by whatever asks the server to stop.
HANDLE stop_event = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            ::SetEvent(stop_event);
            // The process ends when this returns from a close, logoff or shutdown event:
            // give main the time to stop the server first.
            if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) ::Sleep(5000);
            return TRUE;
        default:
            return FALSE;
    }
}

// Reads standard input, when it is a pipe, until a line "stop" or its end. The handle is read
// directly: a thread blocked inside the C library's stdin would hold its lock while exit()
// flushes the streams.
void watch_standard_input() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE || ::GetFileType(input) != FILE_TYPE_PIPE) return;
    std::thread([input] {
        std::string line;
        char buffer[256];
        DWORD n = 0;
        while (::ReadFile(input, buffer, sizeof buffer, &n, nullptr) && n > 0) {
            line.append(buffer, n);
            for (std::size_t end; (end = line.find('\n')) != std::string::npos; line.erase(0, end + 1)) {
                std::string_view l(line.data(), end);
                if (l.ends_with('\r')) l.remove_suffix(1);
                if (l == "stop") {
                    ::SetEvent(stop_event);
                    return;
                }
            }
        }
        ::SetEvent(stop_event);
    }).detach();
}
#endif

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
            // Replaces an existing file on Windows too, where std::rename does not.
            std::error_code ec;
            std::filesystem::rename(std::filesystem::path(tmp), std::filesystem::path(*dump), ec);
            if (ec) throw std::runtime_error("cannot replace " + *dump + ": " + ec.message());
            return 0;
        }

#ifdef _WIN32
        stop_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (stop_event == nullptr || !::SetConsoleCtrlHandler(on_console_event, TRUE)) {
            throw std::runtime_error("cannot wait for a stop request");
        }
#else
        // Block the stop signals in every thread; this one waits for them.
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGTERM);
        sigaddset(&signals, SIGINT);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
#endif

        fake_youtrack::ServerOptions options;
        options.port = port;
        options.record_requests = false;
        options.keep_uploads = !count_uploads;
        fake_youtrack::FakeYouTrack server(std::move(fixture), options);
        std::cout << "listening on " << server.base_url() << std::endl;

#ifdef _WIN32
        watch_standard_input();
        ::WaitForSingleObject(stop_event, INFINITE);
#else
        int received = 0;
        sigwait(&signals, &received);
#endif
        server.stop();
        return 0;
    } catch (const std::exception& e) {
        fmt::print(stderr, "fake-youtrack-server: {}\n", e.what());
        return 1;
    }
}
