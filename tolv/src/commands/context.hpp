#pragma once
// What every command runner is handed: its streams, the environment, the global modes, a clock,
// and the configuration and service client, built on first use so that help, usage errors and
// local commands open no file and no socket.
//
//   void run(Context& ctx, const cli::BoardListArgs& args) {      // a command that reads
//       auto boards = api::list_boards(ctx.client());
//       if (args.json) return ctx.json(json::to_value(boards));
//       ...
//       table.write(ctx.out(), ctx.terminal_width());
//   }
//
// A command that changes something ends with `ctx.report(ChangeReport(...))`
// (commands/change_report.hpp), which applies quiet mode and --json.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/change_report.hpp"
#include "commands/io.hpp"
#include "presentation/text.hpp"
#include "youtrack_client/client.hpp"
#include "youtrack_client/env.hpp"
#include "youtrack_config/config.hpp"
#include "youtrack_config/instances.hpp"

namespace tolv::commands {

using Clock = std::function<std::chrono::system_clock::time_point()>;

// The global options every command shares.
struct Globals {
    std::optional<std::filesystem::path> config;  // --config
    std::optional<std::string> instance;          // --instance
    bool quiet = false;
    bool dry_run = false;
};

class Context {
public:
    // `env` must outlive the context (the service client reads proxies through it).
    Context(Io io, const youtrack_client::Env& env, Globals globals, Clock clock = std::chrono::system_clock::now,
            youtrack_client::client::Sleeper sleeper = {});
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    Io& io() { return io_; }
    std::ostream& out() { return io_.out; }
    std::ostream& err() { return io_.err; }
    std::istream& in() { return io_.in; }
    std::optional<std::size_t> terminal_width() const { return io_.terminal_width; }
    std::string read_secret(const std::string& prompt) { return io_.read_secret(prompt); }

    const youtrack_client::Env& env() const { return env_; }
    bool quiet() const { return globals_.quiet; }
    bool dry_run() const { return globals_.dry_run; }
    const std::optional<std::filesystem::path>& config_path() const { return globals_.config; }
    const std::optional<std::string>& instance_name() const { return globals_.instance; }
    std::chrono::system_clock::time_point now() const { return clock_(); }

    // The active configuration: the --config file, else the resolved instance. Loaded once, on
    // first use; its errors pass through without added context.
    youtrack_config::Config& config();
    const youtrack_config::ConfigSource& config_source();
    // Forgets the loaded configuration (and the client built from it) and loads it again: for a
    // command that changes the file and must start from what is on disk now.
    void reload_config();
    // The service client for the active configuration, built once, on first use.
    youtrack_client::client::Client& client();
    // The last change of this run, when the server answered it with 2xx; null otherwise.
    const youtrack_client::client::AnsweredChange* answered_change() const;
    // Options for a service client of this run (the retry sleeper, the environment).
    youtrack_client::client::ClientOptions client_options() const;
    // Shorter limits for the service client, so that a test sees a slow or stalled transfer
    // in moments; a run keeps the client's defaults. Takes effect for a client not built yet.
    void set_time_limits(std::chrono::milliseconds timeout, std::chrono::milliseconds stall_limit) {
        time_limits_ = {timeout, stall_limit};
    }
    // The instance store in the configuration directory this environment names.
    youtrack_config::instances::Instances instances() const;

    // Keeps `secret` (a token this run uses) out of every text shown to people until the run
    // ends: the report of an error that comes after the command has returned included.
    void hide(std::string_view secret);

    // Output for people: `text` and a newline, with control characters made visible.
    void line(std::string_view text);
    // One record as "label:" lines whose values start at `value_column` (a longer label is
    // followed by one space), like `user show`.
    void labelled(std::size_t value_column, std::initializer_list<std::pair<std::string_view, std::string>> rows);
    // Pretty JSON and a newline; text is kept as it is (JSON escapes controls).
    void json(const nlohmann::ordered_json& value);
    // What a command that changes something did or would do: its --json document, or its lines
    // unless quiet mode silences them. The one place where quiet mode applies.
    void report(const ChangeReport& report);

private:
    void load_config();

    Io io_;
    const youtrack_client::Env& env_;
    Globals globals_;
    Clock clock_;
    youtrack_client::client::Sleeper sleeper_;
    std::optional<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> time_limits_;
    std::optional<youtrack_config::Config> config_;
    std::optional<youtrack_config::ConfigSource> source_;
    std::unique_ptr<youtrack_client::client::Client> client_;
    std::vector<std::unique_ptr<presentation::HiddenSecret>> hidden_;
};

}  // namespace tolv::commands
