/*
 * Parses a field selection such as "id,fields(name,value)" into a tree of FieldSpec and trims JSON
 * values to that selection. The Parser recurses once per parenthesis level and throws
 * FieldsSyntaxError on malformed input. project then keeps only the selected keys, descending into
 * nested objects and object elements of arrays with each spec's children. "$type" is always kept,
 * and a value selected without a child list keeps only its "$type", plus "id" at the top level.
 */
#include "fake_youtrack/projection.hpp"

#include <cctype>

namespace fake_youtrack {

// Linear search that returns the first child with that name, or null.
const FieldSpec* FieldSpec::find(std::string_view child) const {
    for (const auto& c : children) {
        if (c.name == child) return &c;
    }
    return nullptr;
}

namespace {

struct Parser {
    std::string_view text;
    std::size_t pos = 0;

    void skip_blanks() {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    }

    // Reads comma-separated names at one nesting depth. A name ends at a comma, a parenthesis or a
    // blank. A ')' ends the list only when depth > 0, and the end of the text ends it only at
    // depth 0.
    Fields list(int depth) {
        Fields out;
        for (;;) {
            skip_blanks();
            std::size_t start = pos;
            while (pos < text.size() && text[pos] != ',' && text[pos] != '(' && text[pos] != ')' &&
                   !std::isspace(static_cast<unsigned char>(text[pos]))) {
                ++pos;
            }
            FieldSpec spec{std::string(text.substr(start, pos - start)), {}, false};
            skip_blanks();
            if (pos < text.size() && text[pos] == '(') {
                ++pos;
                spec.nested = true;
                spec.children = list(depth + 1);
                if (pos >= text.size() || text[pos] != ')') {
                    throw FieldsSyntaxError("unbalanced parentheses in fields: " + std::string(text));
                }
                ++pos;
                skip_blanks();
            }
            // Empty names are dropped, so "a,,b" gives {a, b}. An empty name followed by
            // parentheses, as in "(b)", throws.
            if (spec.name.empty()) {
                // "a()" and a trailing comma are tolerated; a lone "(" is not.
                if (spec.nested) throw FieldsSyntaxError("missing field name in: " + std::string(text));
            } else {
                out.push_back(std::move(spec));
            }
            if (pos < text.size() && text[pos] == ',') {
                ++pos;
                continue;
            }
            if (pos >= text.size()) {
                if (depth > 0) throw FieldsSyntaxError("unbalanced parentheses in fields: " + std::string(text));
                return out;
            }
            if (text[pos] == ')') {
                if (depth == 0) throw FieldsSyntaxError("unbalanced parentheses in fields: " + std::string(text));
                return out;
            }
            // Blanks cannot separate names: in "a b", the parser stops after "a" and finds 'b'
            // here.
            throw FieldsSyntaxError("unexpected character in fields: " + std::string(text));
        }
    }
};

// A null selection keeps only "$type", plus "id" when top_level is set. This is how a nested field
// selected without parentheses comes out.
json project_object(const json& object, const Fields* fields, bool top_level) {
    json out = json::object();
    if (fields == nullptr) {
        if (top_level) {
            if (auto it = object.find("id"); it != object.end()) out["id"] = *it;
        }
        if (auto it = object.find("$type"); it != object.end()) out["$type"] = *it;
        return out;
    }
    bool type_done = false;
    for (const auto& spec : *fields) {
        // A name listed twice is projected once, by its first spec.
        if (out.contains(spec.name)) continue;
        auto it = object.find(spec.name);
        // Selected keys that the object lacks are left out, not added as null.
        if (it == object.end()) continue;
        if (spec.name == "$type") type_done = true;
        const Fields* child = spec.nested ? &spec.children : nullptr;
        const json& value = *it;
        if (value.is_object()) {
            out[spec.name] = project_object(value, child, false);
        } else if (value.is_array()) {
            json arr = json::array();
            for (const auto& element : value) {
                arr.push_back(element.is_object() ? project_object(element, child, false) : element);
            }
            out[spec.name] = std::move(arr);
        } else {
            out[spec.name] = value;
        }
    }
    // "$type" is copied even when the selection does not name it.
    if (!type_done) {
        if (auto it = object.find("$type"); it != object.end()) out["$type"] = *it;
    }
    return out;
}

}  // namespace

Fields parse_fields(std::string_view text) {
    Parser parser{text};
    return parser.list(0);
}

// An array is projected element by element with top_level set, so each object in it still gets its
// "id" when fields is null. Scalars are returned as they are.
json project(const json& value, const Fields* fields) {
    if (value.is_object()) return project_object(value, fields, true);
    if (value.is_array()) {
        json arr = json::array();
        for (const auto& element : value) arr.push_back(project(element, fields));
        return arr;
    }
    return value;
}

// Looks only at top-level names; a name inside parentheses does not count.
bool requests(const Fields* fields, std::string_view name) {
    if (fields == nullptr) return false;
    for (const auto& f : *fields) {
        if (f.name == name) return true;
    }
    return false;
}

}  // namespace fake_youtrack
