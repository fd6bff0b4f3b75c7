#pragma once
// The `fields` parameter of the YouTrack REST API: which attributes an answer carries.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace fake_youtrack {

using json = nlohmann::ordered_json;

// One requested attribute, with the attributes requested of its value ("a(b,c)").
struct FieldSpec {
    std::string name;
    std::vector<FieldSpec> children;
    bool nested = false;  // written with parentheses, even empty ones

    const FieldSpec* find(std::string_view child) const;
};

using Fields = std::vector<FieldSpec>;

struct FieldsSyntaxError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses "id,name,value(name,login),$type"; blanks are ignored. Throws FieldsSyntaxError on
// unbalanced parentheses or an empty name.
Fields parse_fields(std::string_view text);

// Keeps of `value` what `fields` asks for, like the service: `$type` stays on every object
// (last, unless requested at another place), unknown names are dropped silently, arrays are
// projected element by element, and scalars pass through whatever was asked of them.
// `fields == nullptr` means no `fields` parameter: an object keeps only `id` and `$type`.
// An attribute requested without parentheses whose value is an object keeps only `$type`.
json project(const json& value, const Fields* fields);

// True when `fields` (top level) names `name`.
bool requests(const Fields* fields, std::string_view name);

}  // namespace fake_youtrack
