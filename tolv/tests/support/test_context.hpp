#pragma once
// Runs command runners in-process: a sandbox home holding an instance "test" that points at a
// fake server (and is the default), string streams, a fixed clock and retries that do not sleep.
//
//   fake_youtrack::FakeYouTrack server(fake_youtrack::Fixture::basic());
//   tolv::testing::TestContext t(server);
//   tolv::commands::list::run(t.ctx, args);
//   EXPECT_EQ(t.out(), "...");
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commands/context.hpp"
#include "fake_youtrack/server.hpp"
#include "support/tolv_runner.hpp"
#include "youtrack_client/env.hpp"

namespace tolv::testing {

// 2026-03-02T10:00:00Z, a Monday.
inline constexpr std::chrono::sys_seconds kFixedNow{std::chrono::seconds{1772445600}};

struct TestContextOptions {
    commands::Globals globals;                 // --config, --instance, quiet, dry-run
    std::string input;                         // standard input
    std::map<std::string, std::string> env;    // added to HOME and XDG_CONFIG_HOME
    std::chrono::system_clock::time_point now = kFixedNow;
    bool with_instance = true;                 // store the "test" instance as the default
};

class TestContext {
public:
    explicit TestContext(const fake_youtrack::FakeYouTrack& server, TestContextOptions options = {})
        : TestContext(server.base_url(), server.token(), std::move(options), 0) {}

    // No server: local commands only.
    explicit TestContext(TestContextOptions options) : TestContext("", "", std::move(options), 0) {}

    // The instance at `url` (a gateway in front of a fake server, say) with `token`.
    TestContext(const std::string& url, const std::string& token, TestContextOptions options = {})
        : TestContext(url, token, std::move(options), 0) {}

    Sandbox sandbox;
    std::ostringstream out_stream;
    std::ostringstream err_stream;
    std::istringstream in_stream;
    youtrack_client::Env env;
    std::vector<std::chrono::milliseconds> sleeps;  // the retry waits asked for
    commands::Context ctx;

    std::string out() const { return out_stream.str(); }
    std::string err() const { return err_stream.str(); }

private:
    TestContext(const std::string& url, const std::string& token, TestContextOptions options, int)
        : in_stream(options.input),
          env(make_env(sandbox, options.env)),
          ctx(commands::Io{out_stream, err_stream, in_stream, std::nullopt,
                           [this](const std::string& prompt) {
                               out_stream << prompt;
                               std::string line;
                               std::getline(in_stream, line);
                               return line;
                           }},
              env, options.globals, [now = options.now] { return now; },
              [this](std::chrono::milliseconds d) { sleeps.push_back(d); }) {
        if (options.with_instance && !url.empty()) sandbox.add_instance("test", url, token);
    }

    static youtrack_client::Env make_env(const Sandbox& sandbox, std::map<std::string, std::string> vars) {
        vars.emplace("HOME", sandbox.dir().string());
        vars.emplace("XDG_CONFIG_HOME", (sandbox.dir() / "config").string());
        return youtrack_client::Env::from_map(std::move(vars));
    }
};

}  // namespace tolv::testing
