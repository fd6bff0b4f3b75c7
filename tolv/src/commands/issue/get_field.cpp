/*
 * Reads all custom fields of one issue, picks the one whose name equals the argument exactly, and
 * prints its value. Text mode prints only the display form. JSON mode puts that same display text
 * next to the field name, the value's "$type" and the parsed raw value.
 */
#include "commands/issue/issue.hpp"

#include <fmt/format.h>

#include "youtrack_client/issue_reading.hpp"
#include "youtrack_client/output.hpp"

namespace tolv::commands::issue::get_field {

std::string value_type(const nlohmann::ordered_json& raw) {
    if (!raw.is_object()) return {};
    auto type = raw.find("$type");
    return type != raw.end() && type->is_string() ? type->get<std::string>() : std::string();
}

void run(Context& ctx, const cli::IssueGetFieldArgs& args) {
    auto& client = ctx.client();
    const auto fields = youtrack_client::with_context(
        "fetch custom fields", [&] { return youtrack_client::api::list_issue_custom_fields(client, args.issue_id); });
    // The name as typed, byte for byte: no trimming, letter case counts.
    const youtrack_client::models::CustomField* match = nullptr;
    for (const auto& field : fields) {
        if (field.name == args.field) {
            match = &field;
            break;
        }
    }
    // A missing field is an error, not an empty result, and the message names the field as typed
    // and the issue.
    if (match == nullptr)
        throw youtrack_client::Error(fmt::format("custom field '{}' not found on {}", args.field, args.issue_id));

    // The value is the command's result: printed in quiet and dry-run mode alike.
    const std::string display = youtrack_client::output::custom_field_value_presentation(*match);
    if (args.json) {
        const auto raw = match->value.parse();
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        out["field"] = match->name;
        // A null raw value stays null in the JSON, whatever the display text is, so an unset field
        // can be told apart from a set one.
        out["value"] = raw.is_null() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(display);
        out["type"] = value_type(raw);
        out["raw"] = raw;
        ctx.json(out);
    } else {
        ctx.line(display);
    }
}

}  // namespace tolv::commands::issue::get_field
