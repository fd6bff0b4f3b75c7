#include "youtrack_client/env.hpp"

#include <cstdlib>

namespace youtrack_client {

const Env& Env::process() {
    static const Env env([](const std::string& name) -> std::optional<std::string> {
        if (const char* value = std::getenv(name.c_str())) return std::string(value);
        return std::nullopt;
    });
    return env;
}

Env Env::from_map(std::map<std::string, std::string> vars) {
    return Env([vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    });
}

}  // namespace youtrack_client
