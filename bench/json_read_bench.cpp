// Reads JSON objects with very many keys, as a hostile or odd server might send in a custom
// field's value: 200,000 keys (about 2.3 MB) as a value tree and as a record's raw field.
// Reading must stay proportional to the size: well under a second here.
#include <chrono>
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "youtrack_client/models.hpp"
#include "youtrack_client/output.hpp"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string wide_object(int keys) {
    std::string text = "{";
    for (int i = 0; i < keys; ++i) {
        if (i) text += ',';
        text += fmt::format("\"key{:07}\":{}", i, i);
    }
    text += '}';
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const int keys = argc > 1 ? std::atoi(argv[1]) : 200'000;
    const std::string object = wide_object(keys);
    namespace json = youtrack_client::json;

    auto start = std::chrono::steady_clock::now();
    json::Reader reader(object);
    const json::Value value = reader.read_value();
    const double tree = seconds_since(start);
    if (value.size() != static_cast<std::size_t>(keys)) std::fprintf(stderr, "unexpected key count\n");

    // The way an issue list meets it: a custom field's raw value, then its table cell.
    const std::string issue = R"({"idReadable":"P-1","customFields":[{"name":"Odd","value":)" + object + "}]}";
    start = std::chrono::steady_clock::now();
    const auto decoded = json::decode<youtrack_client::models::Issue>(issue);
    const std::string cell = youtrack_client::output::custom_field_presentation(decoded.custom_fields, {"Odd"});
    const double record = seconds_since(start);

    fmt::print("json-read: {} keys ({:.1f} MB): value tree {:.3f} s, issue record and cell {:.3f} s\n", keys,
               static_cast<double>(object.size()) / 1e6, tree, record);
    return cell.empty() ? 1 : 0;
}
