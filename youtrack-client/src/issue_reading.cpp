#include "youtrack_client/issue_reading.hpp"

#include <fmt/format.h>

namespace youtrack_client::api {
namespace {

// The answer of a custom-field read: an issue with nothing but its fields.
struct CustomFieldsOnly {
    std::vector<models::CustomField> custom_fields;
};

}  // namespace
}  // namespace youtrack_client::api

namespace youtrack_client::json {

template <>
struct Record<api::CustomFieldsOnly> {
    static constexpr std::string_view name = "CustomFieldsOnly";
    static constexpr auto fields = std::make_tuple(field("customFields", &api::CustomFieldsOnly::custom_fields));
};

}  // namespace youtrack_client::json

namespace youtrack_client::api {

std::vector<models::CustomField> list_issue_custom_fields(Client& client, std::string_view issue_id) {
    const std::string path = fmt::format("/api/issues/{}?fields={}", path_segment(issue_id), ISSUE_CUSTOM_FIELD_FIELDS);
    return call([&] { return client.get_json<CustomFieldsOnly>(path).custom_fields; });
}

}  // namespace youtrack_client::api
