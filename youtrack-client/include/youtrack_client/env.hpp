#pragma once
// Environment look-ups, injectable so that tests need not touch the process environment. The
// command line, the configuration store and the HTTP layer (proxies) all read through one `Env`.
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace youtrack_client {

class Env {
public:
    using Lookup = std::function<std::optional<std::string>(const std::string& name)>;

    explicit Env(Lookup lookup) : lookup_(std::move(lookup)) {}

    // The real process environment (getenv).
    static const Env& process();
    // A fixed set of variables; every other name is unset.
    static Env from_map(std::map<std::string, std::string> vars);

    // The raw value of a variable (any bytes), or nothing when it is unset.
    std::optional<std::string> get(const std::string& name) const { return lookup_(name); }

private:
    Lookup lookup_;
};

}  // namespace youtrack_client
