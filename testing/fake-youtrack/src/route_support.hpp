#pragma once
// Helpers shared by the route handlers (private to the library).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "fake_youtrack/query.hpp"
#include "fake_youtrack/server.hpp"

namespace fake_youtrack::detail {

inline std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// 400 for a body the service would refuse as invalid.
inline HttpError invalid(std::string description) { return {400, "invalid_properties", std::move(description)}; }

// The request body, which must be a JSON object.
inline json object_body(const Call& c) {
    json body = c.body_json();
    if (!body.is_object()) throw bad_request("The request body must be a JSON object");
    return body;
}

// A text key of a body: absent or null gives nothing, any other non-text is refused.
inline std::optional<std::string> text_of(const json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw bad_request(fmt::format("'{}' must be a string", key));
    return it->get<std::string>();
}

// Whether the text value holds `needle_lower`, ignoring ASCII case.
inline bool contains_ci(const json& value, const std::string& needle_lower) {
    return value.is_string() && lower(value.get<std::string>()).find(needle_lower) != std::string::npos;
}

// The store index of the entity that `find` gives for the route's "{id}", or 404.
inline std::size_t entity_of(const Call& c, std::optional<std::size_t> (Store::*find)(std::string_view) const) {
    auto index = (c.store.*find)(c.param("id"));
    if (!index) throw not_found(c.param("id"));
    return *index;
}

inline std::size_t issue_of(const Call& c) { return entity_of(c, &Store::find_issue); }
inline std::size_t project_of(const Call& c) { return entity_of(c, &Store::find_project); }
inline std::size_t board_of(const Call& c) { return entity_of(c, &Store::find_board); }
inline std::size_t article_of(const Call& c) { return entity_of(c, &Store::find_article); }

}  // namespace fake_youtrack::detail
