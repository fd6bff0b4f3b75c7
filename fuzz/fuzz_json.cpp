// Fuzzes the JSON reader with what a server might answer: a value tree, the issue records of
// a list page, and the table cell of a custom field.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "youtrack_client/models.hpp"
#include "youtrack_client/output.hpp"

namespace json = youtrack_client::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        json::Reader reader(text);
        const json::Value value = reader.read_value();
        reader.finish();
        (void)json::compact(value);
    } catch (const json::JsonError&) {
    }
    try {
        const auto issues = json::decode<std::vector<youtrack_client::models::Issue>>(text);
        for (const auto& issue : issues) {
            for (const auto& field : issue.custom_fields) (void)youtrack_client::output::custom_field_value_presentation(field);
            (void)json::pretty(json::to_value(issue));
        }
    } catch (const json::JsonError&) {
    }
    return 0;
}
