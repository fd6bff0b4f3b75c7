/*
 * Sets up logging: LogFilter turns a comma-separated directive list, or the -v count, into
 * directives, and enabled lets the longest matching target prefix decide. LineSubscriber checks
 * that filter and writes each event as one UTC-stamped line, optionally coloured. init_tracing
 * picks the filter from the environment value or the verbosity and installs the subscriber
 * process-wide on standard output.
 */
#include "logging.hpp"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "platform/startup.hpp"
#include "presentation/text.hpp"
#include "youtrack_client/text.hpp"

namespace tolv {

using youtrack_client::log::Level;

namespace {

// Matching ignores ASCII case. "off" yields Error with the flag set; the flag makes enabled refuse
// every level, so that Error is never compared.
std::optional<std::pair<Level, bool>> parse_level(std::string_view text) {
    const std::string l = youtrack_client::ascii_lower(text);
    if (l == "error") return std::pair{Level::Error, false};
    if (l == "warn" || l == "warning") return std::pair{Level::Warn, false};
    if (l == "info") return std::pair{Level::Info, false};
    if (l == "debug") return std::pair{Level::Debug, false};
    if (l == "trace") return std::pair{Level::Trace, false};
    if (l == "off") return std::pair{Level::Error, true};
    return std::nullopt;
}

// Every name is five characters wide, so messages line up after the level.
const char* level_name(Level level) {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return " WARN";
        case Level::Info: return " INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
    }
    // Reached only for a value outside the enumerators listed above.
    return "";
}

const char* level_color(Level level) {
    switch (level) {
        case Level::Error: return "\x1b[31m";
        case Level::Warn: return "\x1b[33m";
        case Level::Info: return "\x1b[32m";
        case Level::Debug: return "\x1b[34m";
        case Level::Trace: return "\x1b[35m";
    }
    return "";
}

}  // namespace

// Text that is not valid UTF-8 is rejected whole. Empty text or only commas gives a filter with no
// directives, which choose accepts and under which enabled refuses everything.
std::optional<LogFilter> LogFilter::parse(std::string_view text) {
    if (!youtrack_client::is_valid_utf8(text)) return std::nullopt;
    LogFilter filter;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto comma = text.find(',', start);
        const std::string_view item = youtrack_client::trim_unicode(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        // Past the last comma, start jumps to size + 1. This keeps `start <= size` true for
        // exactly one more item, so a trailing item is read once and the loop then ends.
        start = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
        if (item.empty()) continue;
        const auto eq = item.find('=');
        if (eq == std::string_view::npos) {
            if (auto level = parse_level(item)) {
                filter.directives_.push_back({"", level->first, level->second});
            } else {
                if (item.find_first_of("[]{}\"") != std::string_view::npos) return std::nullopt;
                // For example, "info,net" gives {"", Info} and {"net", Trace}.
                filter.directives_.push_back({std::string(item), Level::Trace, false});  // a bare target: everything
            }
            continue;
        }
        const std::string_view target = youtrack_client::trim_unicode(item.substr(0, eq));
        auto level = parse_level(youtrack_client::trim_unicode(item.substr(eq + 1)));
        // An empty target such as "=debug", or a level that does not parse, fails the whole filter
        // rather than dropping the directive.
        if (!level || target.empty() || target.find_first_of("=[]{}\"") != std::string_view::npos) return std::nullopt;
        filter.directives_.push_back({std::string(target), level->first, level->second});
    }
    return filter;
}

LogFilter LogFilter::for_verbosity(unsigned verbose) {
    // The -v count indexes this table, clamped at 3, so 5 gives Trace. Only targets beginning with
    // "tolv" match the directive; all others are off.
    static constexpr Level levels[] = {Level::Warn, Level::Info, Level::Debug, Level::Trace};
    LogFilter filter;
    filter.directives_.push_back({"tolv", levels[verbose > 3 ? 3 : verbose], false});
    return filter;
}

LogFilter LogFilter::choose(const std::optional<std::string>& env_value, unsigned verbose) {
    if (env_value) {
        // A set but invalid value is ignored without any message, and the verbosity is used
        // instead.
        if (auto parsed = parse(*env_value)) return *parsed;
    }
    return for_verbosity(verbose);
}

bool LogFilter::enabled(Level level, std::string_view target) const {
    // The most specific directive whose target is a prefix of the event's target decides.
    const Directive* best = nullptr;
    for (const auto& d : directives_) {
        // The match is a plain string prefix, so "tolv" also matches "tolvx".
        const bool matches = d.target.empty() || target.starts_with(d.target);
        if (!matches) continue;
        // Using >= lets a later directive of equal length win, so "warn,debug" behaves as debug.
        if (!best || d.target.size() >= best->target.size()) best = &d;
    }
    if (!best || best->off) return false;
    // This treats lower underlying level values as more severe: the event passes when its value is
    // not above the chosen directive's.
    return static_cast<int>(level) <= static_cast<int>(best->level);
}

LineSubscriber::LineSubscriber(LogFilter filter, std::ostream& out, bool color)
    : filter_(std::move(filter)), out_(out), color_(color) {}

bool LineSubscriber::enabled(Level level, std::string_view target) const { return filter_.enabled(level, target); }

std::string LineSubscriber::format_body(const youtrack_client::log::Event& event, bool color) {
    std::string line;
    // visible() is applied to the message and field values; the target and field names go in as
    // they are.
    const std::string message = presentation::visible(event.message);
    if (color) line += fmt::format("{}{}\x1b[0m \x1b[2m{}:\x1b[0m {}", level_color(event.level), level_name(event.level), event.target, message);
    else line += fmt::format("{} {}: {}", level_name(event.level), event.target, message);
    // Field values carry what the service said (error bodies, ids, queries): the terminal
    // must show them, not obey them.
    for (const auto& f : event.fields) {
        if (color) line += fmt::format(" \x1b[3m{}\x1b[0m={}", f.name, presentation::visible(f.value));
        else line += fmt::format(" {}={}", f.name, presentation::visible(f.value));
    }
    return line;
}

void LineSubscriber::event(const youtrack_client::log::Event& event) {
    // fmt formats a system_clock time point in local time; the stamp is UTC, so go through gmtime.
    const auto now = std::chrono::system_clock::now();
    // This is the sub-second part, zero-padded to six digits in the stamp, so 42 µs prints as
    // ".000042Z".
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
    const std::string stamp = fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:06}Z",
                                          fmt::gmtime(std::chrono::system_clock::to_time_t(now)), micros);
    // The whole line is built before taking the lock, so only the write is serialised.
    const std::string line = fmt::format("{}{}{} {}\n", color_ ? "\x1b[2m" : "", stamp, color_ ? "\x1b[0m" : "",
                                         format_body(event, color_));
    // A single static mutex is shared by every LineSubscriber, so lines from different threads
    // never interleave.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    out_ << line << std::flush;
}

void init_tracing(std::uint8_t verbose, const youtrack_client::Env& env) {
    const std::optional<std::string> value = env.get(LOG_ENV);
    const std::optional<std::string> no_color = env.get("NO_COLOR");
    // NO_COLOR turns colour off only when set and non-empty; colour also needs the platform to
    // report that standard output shows it.
    const bool color = !(no_color && !no_color->empty()) && platform::standard_output_shows_colour();
    youtrack_client::log::set_subscriber(
        std::make_shared<LineSubscriber>(LogFilter::choose(value, verbose), std::cout, color));
}

}  // namespace tolv
