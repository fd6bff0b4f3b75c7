#pragma once
// Display helpers: how the commands turn the service's values into text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "youtrack_client/models.hpp"

namespace youtrack_client::output {

// fullName, else login, else "unknown".
std::string author_name(const models::Author& author);

// The display text of a raw value: a string as is, an object's non-empty "presentation" or its
// "name", anything else as compact JSON; null is empty.
std::string presentation(const json::Value& value);

// "YYYY-MM-DD HH:MM" in UTC, or "unknown-date" outside 1970-01-01 .. 9999-12-31.
std::string format_millis(std::int64_t millis);

// Midnight UTC of a "YYYY-MM-DD" date, in milliseconds since 1970; throws Error
// "expected YYYY-MM-DD, got `{}`".
std::int64_t parse_ymd_to_ms_utc(std::string_view text);

// The non-empty "fullName" strings of a user object or an array of them.
std::vector<std::string> extract_assignee_names(const json::Value& value);

// The first wanted field (in the order wanted) that the issue has, shown as text; empty if none.
std::string custom_field_presentation(const std::vector<models::CustomField>& fields,
                                      const std::vector<std::string>& wanted);

std::string custom_field_value_presentation(const models::CustomField& field);
// The same for a value already parsed (assignee names joined, else its presentation).
std::string custom_field_value_presentation(const json::Value& value);

// Copies of the last n items.
template <class T>
std::vector<T> tail(const std::vector<T>& items, std::size_t n) {
    if (items.size() <= n) return items;
    return std::vector<T>(items.end() - static_cast<std::ptrdiff_t>(n), items.end());
}

}  // namespace youtrack_client::output

namespace youtrack_client::duration {

// "1d 2h 3m" with a day of 6 hours; zero parts left out, "0m" for nothing.
std::string humanize_duration(std::uint64_t seconds, std::uint32_t nanos = 0);

}  // namespace youtrack_client::duration
