#pragma once
// Helpers shared by the route handlers (private to the library).
#include <chrono>
#include <cstdint>

#include "fake_youtrack/server.hpp"

namespace fake_youtrack::detail {

inline std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The store index of the issue named by the route's "{id}", or 404.
inline std::size_t issue_of(const Call& c) {
    auto i = c.store.find_issue(c.param("id"));
    if (!i) throw not_found(c.param("id"));
    return *i;
}

}  // namespace fake_youtrack::detail
