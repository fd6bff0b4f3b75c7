/*
 * Sets one custom field of an issue, such as State, an enum field or Estimation, by posting a
 * single customFields entry whose $type is a first guess at the field's kind. If the server
 * answers 400, post_with_type_retry asks the issue's project what kind the field has. It maps the
 * project entry type to the issue entry type and posts once more. Any other failure, or a look-up
 * that finds no different type, sends the first error to the caller.
 */
#include "youtrack_client/field_updates.hpp"

#include <fmt/format.h>

#include "youtrack_client/http.hpp"
#include "youtrack_client/projects.hpp"

namespace youtrack_client::api {
namespace {

constexpr std::string_view kProjectSuffix = "ProjectCustomField";

// Builds {"customFields":[{"name":…,"$type":…,"value":…}]}, with exactly one entry.
json::Value single_field_body(std::string_view name, std::string_view type, json::Value value) {
    json::Value entry = json::Value::object();
    entry["name"] = std::string(name);
    entry["$type"] = std::string(type);
    entry["value"] = std::move(value);
    json::Value body = json::Value::object();
    body["customFields"] = json::Value::array({std::move(entry)});
    return body;
}

// value_fields picks which part of each field value the answer carries: "name" for state and enum
// fields, "presentation" for the estimation period.
std::string field_update_path(std::string_view issue_id, std::string_view value_fields) {
    return fmt::format("/api/issues/{}?fields=idReadable,customFields(name,value({}))", path_segment(issue_id),
                       value_fields);
}

// The name of a project field entry: `field`.`name`, or "" when that is missing or not text.
std::string_view entry_name(const json::Value& entry) {
    if (!entry.is_object()) return {};
    auto field = entry.find("field");
    if (field == entry.end() || !field->is_object()) return {};
    auto name = field->find("name");
    if (name == field->end() || !name->is_string()) return {};
    return name->get_ref<const std::string&>();
}

}  // namespace

// Splits at the last dash, so "ABC-DEF-12" gives "ABC-DEF". "12" has no dash and "-12" has nothing
// before it, so both give nothing.
std::optional<std::string> project_short_from_issue_id(std::string_view issue_id) {
    const auto dash = issue_id.rfind('-');
    if (dash == std::string_view::npos || dash == 0) return std::nullopt;
    return std::string(issue_id.substr(0, dash));
}

std::optional<std::string> discover_issue_field_type(Client& client, std::string_view issue_id,
                                                     std::string_view field) {
    const auto short_name = project_short_from_issue_id(issue_id);
    if (!short_name) return std::nullopt;
    try {
        const models::Project project = get_project(client, *short_name);
        // Asks only for each entry's $type and field name, which is all the loop reads.
        const auto entries = list_project_custom_fields(client, project.id, "$type,field(name)");
        for (const auto& entry : entries) {
            if (entry_name(entry) != field) continue;
            // The first entry of that name decides, whatever it holds.
            auto type = entry.find("$type");
            if (type == entry.end() || !type->is_string()) return std::nullopt;
            const std::string& text = type->get_ref<const std::string&>();
            // Example: "EnumProjectCustomField" becomes "EnumIssueCustomField". A type without the
            // suffix cannot be mapped, so nothing is returned.
            if (!text.ends_with(kProjectSuffix)) return std::nullopt;
            return text.substr(0, text.size() - kProjectSuffix.size()) + "IssueCustomField";
        }
    } catch (const client::MemoryBoundExceeded&) {
        throw;
    } catch (const std::exception&) {
        // A failed look-up only means that the first answer stands.
    }
    return std::nullopt;
}

void post_with_type_retry(Client& client, std::string_view path, const FieldBodyBuilder& builder,
                          std::string_view issue_id, std::string_view field, std::string_view first_type) {
    // Keeps the first error so that, when no retry is possible, the caller learns why the original
    // post failed rather than why the look-up did.
    std::optional<ClientError> first;
    try {
        client.post_ignore(path, builder(first_type), client::ChangedRecord::issue(issue_id));
        return;
    } catch (ClientError& e) {
        // Only a 400 suggests a wrong $type. Other statuses, and failures that are not statuses,
        // go out at once.
        if (e.kind() != ClientError::Kind::Status || !http::is_bad_request(e.status_code()))
            throw ApiError::client(std::move(e));
        first = std::move(e);
    }
    const auto discovered = discover_issue_field_type(client, issue_id, field);
    // Retrying with the type that was already sent would only repeat the 400.
    if (!discovered || *discovered == first_type) throw ApiError::client(std::move(*first));
    // Any failure of this second post replaces the first error.
    call([&] { client.post_ignore(path, builder(*discovered), client::ChangedRecord::issue(issue_id)); });
}

void update_state(Client& client, std::string_view issue_id, std::string_view state) {
    const std::string path = field_update_path(issue_id, "name");
    const FieldBodyBuilder body = [&](std::string_view type) {
        return single_field_body("State", type, json::Value{{"name", std::string(state)}});
    };
    post_with_type_retry(client, path, body, issue_id, "State", "StateIssueCustomField");
}

void update_enum_field(Client& client, std::string_view issue_id, std::string_view field, std::string_view value) {
    const std::string path = field_update_path(issue_id, "name");
    const FieldBodyBuilder body = [&](std::string_view type) {
        return single_field_body(field, type, json::Value{{"name", std::string(value)}});
    };
    post_with_type_retry(client, path, body, issue_id, field, "SingleEnumIssueCustomField");
}

void update_estimation(Client& client, std::string_view issue_id, std::uint32_t minutes) {
    const std::string path = field_update_path(issue_id, "presentation");
    // Minutes go out as a period text, so 90 becomes "90m".
    const std::string period = fmt::format("{}m", minutes);
    const FieldBodyBuilder body = [&](std::string_view type) {
        json::Value value = json::Value::object();
        value["presentation"] = period;
        value["$type"] = "PeriodValue";
        return single_field_body("Estimation", type, std::move(value));
    };
    post_with_type_retry(client, path, body, issue_id, "Estimation", "PeriodIssueCustomField");
}

}  // namespace youtrack_client::api
