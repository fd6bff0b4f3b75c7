#pragma once
// Reads of one issue beyond the search: its custom fields with their types and values.
#include <string_view>
#include <vector>

#include "youtrack_client/api.hpp"

namespace youtrack_client::api {

// The attribute list of a custom-field read: enough of each value to show any kind of field.
inline constexpr std::string_view ISSUE_CUSTOM_FIELD_FIELDS =
    "customFields(name,value($type,name,presentation,fullName,login,minutes,text))";

// The issue's custom fields in the service's order, each value raw as sent.
std::vector<models::CustomField> list_issue_custom_fields(Client& client, std::string_view issue_id);

}  // namespace youtrack_client::api
