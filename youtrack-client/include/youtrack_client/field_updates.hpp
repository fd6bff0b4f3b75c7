#pragma once
// Custom-field updates. The service needs the field's type name (`$type`) in an update; a
// usual name is tried first, and only when the service answers 400 is the field's type looked
// up in the project's settings and the update sent once more with it. Never more than two
// writes per update.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "youtrack_client/api.hpp"

namespace youtrack_client::api {

// Builds the whole update body for a given field type name.
using FieldBodyBuilder = std::function<json::Value(std::string_view type)>;

void update_state(Client& client, std::string_view issue_id, std::string_view state);
void update_enum_field(Client& client, std::string_view issue_id, std::string_view field, std::string_view value);
// The period goes as "{minutes}m", unchecked (0 is sent as "0m").
void update_estimation(Client& client, std::string_view issue_id, std::uint32_t minutes);

// POSTs builder(first_type) to `path`; after a 400 answer, and only when the project's settings
// name another type for `field`, POSTs builder(that type) once and returns its outcome.
// Otherwise the first failure is the result.
void post_with_type_retry(Client& client, std::string_view path, const FieldBodyBuilder& builder,
                          std::string_view issue_id, std::string_view field, std::string_view first_type);

// The issue-side type name of `field` in the project of `issue_id` ("XProjectCustomField"
// becomes "XIssueCustomField"), or nothing. Never fails: every failure is "nothing".
std::optional<std::string> discover_issue_field_type(Client& client, std::string_view issue_id,
                                                     std::string_view field);

// The text before the last "-" of an issue id; nothing when there is no "-" or it comes first.
std::optional<std::string> project_short_from_issue_id(std::string_view issue_id);

}  // namespace youtrack_client::api
