/*
 * Implements the run's Context. The configuration, its source and the service client are built on
 * first request and then cached. Secrets to hide are collected for the whole run, and all output
 * for people or JSON goes through line, json and report.
 */
#include "commands/context.hpp"

#include <ostream>
#include <tuple>

#include <fmt/format.h>

#include "presentation/text.hpp"
#include "youtrack_client/json_read.hpp"

namespace tolv::commands {

Context::Context(Io io, const youtrack_client::Env& env, Globals globals, Clock clock,
                 youtrack_client::client::Sleeper sleeper)
    : io_(std::move(io)),
      env_(env),
      globals_(std::move(globals)),
      clock_(std::move(clock)),
      sleeper_(std::move(sleeper)) {}

Context::~Context() = default;

void Context::load_config() {
    // Loads at most once; reload_config clears config_ to force another load.
    if (config_) return;
    auto [config, source] = youtrack_config::Config::load_active(globals_.config, globals_.instance, env_);
    // The token of the active configuration, echoed by a server or a gateway, is never shown.
    hide(config.token.expose());
    config_.emplace(std::move(config));
    source_.emplace(std::move(source));
}

void Context::hide(std::string_view secret) {
    // Entries are only ever added, so each secret stays hidden until the context is destroyed.
    hidden_.push_back(std::make_unique<presentation::HiddenSecret>(secret));
}

youtrack_config::Config& Context::config() {
    load_config();
    return *config_;
}

const youtrack_config::ConfigSource& Context::config_source() {
    load_config();
    return *source_;
}

void Context::reload_config() {
    // The client is dropped first because it was built from the old configuration; client()
    // rebuilds it from the new one on next use.
    client_.reset();
    config_.reset();
    source_.reset();
    load_config();
}

const youtrack_client::client::AnsweredChange* Context::answered_change() const {
    // Null when no client was built yet, or when the client has no answered change.
    if (!client_ || !client_->last_answered_change()) return nullptr;
    return &*client_->last_answered_change();
}

youtrack_client::client::ClientOptions Context::client_options() const {
    youtrack_client::client::ClientOptions options;
    options.sleeper = sleeper_;
    options.env = &env_;
    // The timeout and stall limit are overridden only after set_time_limits was called; otherwise
    // the client's defaults stay.
    if (time_limits_) std::tie(options.timeout, options.stall_limit) = *time_limits_;
    return options;
}

youtrack_client::client::Client& Context::client() {
    if (!client_) client_ = std::make_unique<youtrack_client::client::Client>(config().client(client_options()));
    return *client_;
}

youtrack_config::instances::Instances Context::instances() const {
    return youtrack_config::instances::Instances::on_disk(env_);
}

void Context::line(std::string_view text) { io_.out << presentation::visible(text) << '\n'; }

void Context::labelled(std::size_t value_column,
                       std::initializer_list<std::pair<std::string_view, std::string>> rows) {
    // With value_column 10, "Id:" is padded to 9 characters and followed by one space, so the
    // value begins 10 characters in; a label of 9 or more characters gets the space alone.
    for (const auto& [label, value] : rows) line(fmt::format("{:<{}} {}", fmt::format("{}:", label), value_column - 1, value));
}

void Context::json(const nlohmann::ordered_json& value) { io_.out << youtrack_client::json::pretty(value); }

void Context::report(const ChangeReport& report) {
    if (const auto* document = report.document()) return json(*document);
    if (globals_.quiet && report.silenced_by_quiet()) return;
    for (const auto& text : report.lines()) line(text);
}

}  // namespace tolv::commands
