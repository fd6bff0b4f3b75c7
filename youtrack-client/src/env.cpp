/*
 * Lets an Env answer from a fixed map held in the lambda instead of the process environment; a
 * name the map lacks gives nothing.
 */
#include "youtrack_client/env.hpp"

namespace youtrack_client {

Env Env::from_map(std::map<std::string, std::string> vars) {
    return Env([vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    });
}

}  // namespace youtrack_client
