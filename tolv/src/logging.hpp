#pragma once
// Log set-up: a filter of target=level directives and a subscriber that writes one line per
// event to standard output.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "youtrack_client/env.hpp"
#include "youtrack_client/log.hpp"

namespace tolv {

// The environment variable that holds the log filter.
inline constexpr const char* LOG_ENV = "TOLVANE_LOG";

struct Directive {
    std::string target;  // empty: every target
    youtrack_client::log::Level level;
    bool off = false;
};

class LogFilter {
public:
    // Parses "target=level,level,..."; nullopt when any directive does not parse.
    static std::optional<LogFilter> parse(std::string_view text);
    // "tolv=warn" / "tolv=info" / "tolv=debug" / "tolv=trace" for 0 / 1 / 2 / 3+ -v.
    static LogFilter for_verbosity(unsigned verbose);
    // The filter from the environment value when it is set and valid, else by verbosity.
    static LogFilter choose(const std::optional<std::string>& env_value, unsigned verbose);

    bool enabled(youtrack_client::log::Level level, std::string_view target) const;

private:
    std::vector<Directive> directives_;
};

class LineSubscriber : public youtrack_client::log::Subscriber {
public:
    LineSubscriber(LogFilter filter, std::ostream& out, bool color);
    bool enabled(youtrack_client::log::Level level, std::string_view target) const override;
    void event(const youtrack_client::log::Event& event) override;

    // One line without the time stamp, for tests: "LEVEL target: message a=b".
    static std::string format_body(const youtrack_client::log::Event& event, bool color);

private:
    LogFilter filter_;
    std::ostream& out_;
    bool color_;
};

// Installs the process-wide subscriber writing to standard output.
void init_tracing(std::uint8_t verbose, const youtrack_client::Env& env);

}  // namespace tolv
