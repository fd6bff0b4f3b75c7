#pragma once
// Helpers for client-library tests against the fake server.
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "fake_youtrack/server.hpp"
#include "youtrack_client/client.hpp"
#include "youtrack_client/log.hpp"

namespace client_test {

// A client of the fake server whose retries do not sleep.
inline youtrack_client::client::Client client_for(fake_youtrack::FakeYouTrack& server) {
    youtrack_client::client::ClientOptions options;
    options.sleeper = [](std::chrono::milliseconds) {};
    return youtrack_client::client::Client(server.base_url(), server.token(), options);
}

// Collects a download in memory, counting restarts.
struct MemorySink : youtrack_client::client::DownloadSink {
    void restart() override {
        bytes.clear();
        ++restarts;
    }
    void write(std::string_view b) override { bytes.append(b); }
    std::string bytes;
    int restarts = 0;
};

// Every log event as "target message name=value ...".
struct Events : youtrack_client::log::Subscriber {
    bool enabled(youtrack_client::log::Level, std::string_view) const override { return true; }
    void event(const youtrack_client::log::Event& e) override {
        std::lock_guard lock(mutex);
        std::string line = std::string(e.target) + " " + std::string(e.message);
        for (const auto& f : e.fields) line += " " + f.name + "=" + f.value;
        lines.push_back(line);
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

}  // namespace client_test
