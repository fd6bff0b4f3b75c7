// The process environment on POSIX: values are bytes, as getenv gives them.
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

}  // namespace youtrack_client
