#pragma once
// An issue's history: the service records every change of an issue as an activity, grouped
// by category ("CommentsCategory", "CustomFieldCategory", ...).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "youtrack_client/api.hpp"

namespace youtrack_client::models {

struct ActivityCategory {
    std::string id;
};

struct ActivityCustomFieldRef {
    std::string name;
};

// The field an activity touched; `customField` is there when it is a custom field.
struct ActivityField {
    std::string name;
    std::optional<ActivityCustomFieldRef> custom_field;
};

struct Activity {
    std::string id;
    std::int64_t timestamp = 0;
    Author author;
    ActivityCategory category;
    std::optional<ActivityField> field;
    json::Value added;    // what the change added, as sent (null when missing)
    json::Value removed;  // what it removed, likewise
};

}  // namespace youtrack_client::models

namespace youtrack_client::json {

template <>
struct Record<models::ActivityCategory> {
    static constexpr std::string_view name = "ActivityCategory";
    static constexpr auto fields = std::make_tuple(field("id", &models::ActivityCategory::id, kNullAsEmpty));
};

template <>
struct Record<models::ActivityCustomFieldRef> {
    static constexpr std::string_view name = "ActivityCustomFieldRef";
    static constexpr auto fields = std::make_tuple(field("name", &models::ActivityCustomFieldRef::name, kNullAsEmpty));
};

template <>
struct Record<models::ActivityField> {
    static constexpr std::string_view name = "ActivityField";
    static constexpr auto fields = std::make_tuple(field("name", &models::ActivityField::name, kNullAsEmpty),
                                                   field("customField", &models::ActivityField::custom_field));
};

template <>
struct Record<models::Activity> {
    static constexpr std::string_view name = "Activity";
    static constexpr auto fields = std::make_tuple(
        field("id", &models::Activity::id, kRequired), field("timestamp", &models::Activity::timestamp),
        field("author", &models::Activity::author), field("category", &models::Activity::category),
        field("field", &models::Activity::field), field("added", &models::Activity::added),
        field("removed", &models::Activity::removed));
};

}  // namespace youtrack_client::json

namespace youtrack_client::api {

// The issue's activities in the service's order, at most `limit` of them: those of the given
// categories (all of them are sent as one "categories" value; none sends no filter) between
// `start` and `end` (milliseconds since 1970, each bound optional). Read in pages of 100 until a
// page comes back short or `limit` activities are in; a failed page fails the whole read.
std::vector<models::Activity> list_issue_activities(Client& client, std::string_view issue_id,
                                                    const std::vector<std::string>& categories,
                                                    std::optional<std::int64_t> start, std::optional<std::int64_t> end,
                                                    std::size_t limit);

}  // namespace youtrack_client::api
