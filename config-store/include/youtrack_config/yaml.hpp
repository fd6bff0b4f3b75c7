#pragma once
// The small YAML layer of the configuration files: a reader for one flat mapping of text
// values (on libyaml's event parser) and a writer of our own for such a mapping.
//
// Reading takes every scalar as its text, exactly as written (leading zeros, true, null and
// ~ stay text), fails on a repeated key, on more than one document, on a sequence or
// mapping where a text is expected, and when aliases would copy more than 4 MiB of text. Its messages name keys, types and positions, never a
// value: a configuration file holds the API token.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "youtrack_client/error.hpp"

namespace youtrack_config::yaml {

// A failure of the YAML reader or writer.
class YamlError : public youtrack_client::Error {
public:
    using Error::Error;
};

// A scalar as written: its text with quotes and escapes resolved, and whether it was plain.
struct Scalar {
    std::string text;
    bool plain = true;
};

// The value of one key of the mapping.
struct FieldValue {
    enum class Kind { Scalar, Sequence, Mapping };
    Kind kind = Kind::Scalar;
    yaml::Scalar scalar;              // Kind::Scalar
    std::vector<yaml::Scalar> items;  // Kind::Sequence: its scalar items, in order
    bool nested = false;              // Kind::Sequence that also holds sequences or mappings
    std::string type;                 // word for type errors: "string", "integer", "null", "sequence", "map"
    std::string position;             // "line {} column {}" of the value
};

// "invalid type: {type}, expected {expected} at {position}".
std::string type_error(const FieldValue& value, std::string_view expected);

// Reads `text` as one YAML document holding a mapping, for the record named `type_name`
// (used in type errors, for example "struct Config"): for each name of `fields`, the value
// of that key, or nothing when it is absent. Keys outside `fields` are skipped with their
// values, whatever their shape; a key given twice fails with "duplicate field `{}`"; a key
// that is not a scalar fails with a type error naming "field identifier". An empty stream,
// or a document that is one empty plain scalar, gives nothing for every field.
std::vector<std::optional<FieldValue>> read_fields(std::string_view text, std::string_view type_name,
                                                   std::span<const std::string_view> fields);

// Like `read_fields` where every field is a text: each value is the text of its scalar;
// a sequence or mapping fails with "{key}: invalid type: ..., expected a string".
std::vector<std::optional<std::string>> read_text_fields(std::string_view text, std::string_view type_name,
                                                         std::span<const std::string_view> fields);

// How a text value is written.
enum class ScalarStyle { Plain, SingleQuoted, DoubleQuoted, Literal };

// The style the writer picks for `value` (which must be valid UTF-8).
ScalarStyle choose_style(std::string_view value);

// Appends `value` as the rest of a line that already holds "key:" (or "-"), that is a
// blank, the scalar and a line feed; a literal block follows on its own lines, indented by
// `indent` + 2 spaces. Returns true when a literal block with the keep ("+") indicator was
// written (a caller that appends more YAML after the mapping must then end the document
// with "..."). Throws YamlError when `value` is not valid UTF-8.
bool append_scalar(std::string& out, std::string_view value, std::size_t indent = 0);

// One block mapping, one "key: value" entry per pair in the given order, ending with a line
// feed, without document markers. Keys are written plain as given.
std::string write_mapping(std::span<const std::pair<std::string_view, std::string_view>> entries);

}  // namespace youtrack_config::yaml
