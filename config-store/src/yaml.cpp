/*
 * Reads flat configuration mappings from YAML text through libyaml's event parser, and writes them
 * back with a scalar style chosen for each value. read_fields walks the events of a single
 * document: the root must be a mapping or empty, keys must be unique scalars, and each wanted
 * field's value is kept as a FieldValue with its position and the type a typed reader would see,
 * used to word errors. DocumentReader records anchors so that aliases resolve, counts the bytes
 * that aliases copy, and skips nested collections while limiting their depth. On the writing side,
 * choose_style picks plain, single-quoted, double-quoted or literal form for each text, and
 * write_mapping emits one key and value per line.
 */
#include "youtrack_config/yaml.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include <fmt/format.h>
#include <yaml.h>

#include "text.hpp"
#include "youtrack_config/files.hpp"

namespace youtrack_config::yaml {
namespace {

// Configuration files are flat; deeper nesting is refused early because libyaml's cost
// grows with the square of the nesting depth.
constexpr std::size_t max_depth = 64;

// Each alias of a scalar copies the anchored text. A small file with a large anchor and
// many aliases would otherwise ask for far more memory than the file's size: what aliases
// produce is held to the size a whole file may have.
constexpr std::size_t max_alias_expansion = max_config_file_size;

std::string position(const yaml_mark_t& mark) {
    return fmt::format("line {} column {}", mark.line + 1, mark.column + 1);
}

// Pulls events from libyaml one at a time and owns the current one.
class EventStream {
public:
    // libyaml reads straight from text's bytes, so the text must outlive the stream.
    explicit EventStream(std::string_view text) {
        if (!yaml_parser_initialize(&parser_)) throw YamlError("cannot initialise the YAML parser");
        yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }
    ~EventStream() {
        if (has_event_) yaml_event_delete(&event_);
        yaml_parser_delete(&parser_);
    }
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    // The previous event is freed before the next one is parsed, so a reference returned earlier
    // becomes invalid on this call; callers finish with each event before asking for another.
    const yaml_event_t& next() {
        if (has_event_) {
            yaml_event_delete(&event_);
            has_event_ = false;
        }
        // On failure has_event_ is already false, so the destructor does not free an event that
        // libyaml never filled.
        if (!yaml_parser_parse(&parser_, &event_)) throw YamlError(parse_error());
        has_event_ = true;
        return event_;
    }

private:
    // libyaml's own problem texts; the offending bytes themselves are never included.
    std::string parse_error() const {
        std::string problem = parser_.problem ? parser_.problem : "invalid YAML";
        // Reader errors are reported by byte offset; the others by line and column, plus the
        // context libyaml was in when it has one.
        if (parser_.error == YAML_READER_ERROR) {
            return fmt::format("{} at byte {}", problem, parser_.problem_offset);
        }
        std::string message = fmt::format("{} at {}", problem, position(parser_.problem_mark));
        if (parser_.context) message += fmt::format(", {} at {}", parser_.context, position(parser_.context_mark));
        return message;
    }

    yaml_parser_t parser_{};
    yaml_event_t event_{};
    // Whether event_ holds a parsed event that still needs yaml_event_delete.
    bool has_event_ = false;
};

std::string_view scalar_text(const yaml_event_t& event) {
    return {reinterpret_cast<const char*>(event.data.scalar.value), event.data.scalar.length};
}

// Only plain scalars can read as null, boolean or numbers; quoted and block scalars always count
// as strings.
bool is_plain(const yaml_event_t& event) { return event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE; }

bool all_of(std::string_view text, auto predicate) { return std::all_of(text.begin(), text.end(), predicate); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An optional sign, then decimal digits, or 0x, 0o or 0b with at least one digit of that base:
// "-12", "0x1F" and "0b101" pass, while "0x", "0b2" and "+" fail.
bool looks_like_integer(std::string_view t) {
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
    if (t.empty()) return false;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'o' || t[1] == 'b')) {
        char kind = t[1];
        return all_of(t.substr(2), [kind](char c) {
            if (kind == 'x') return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            if (kind == 'o') return c >= '0' && c <= '7';
            return c == '0' || c == '1';
        });
    }
    return all_of(t, is_digit);
}

// Accepts .inf and .nan in three spellings each, or digits with an optional fraction and exponent,
// needing a digit in the mantissa and in any exponent: "1.", ".5" and "2e-3" pass, while "." and
// "1e" fail.
bool looks_like_float(std::string_view t) {
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
    if (t == ".inf" || t == ".Inf" || t == ".INF" || t == ".nan" || t == ".NaN" || t == ".NAN") return true;
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < t.size() && is_digit(t[i])) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == t.size();
}

// What a scalar would mean to a typed reader; used only to word type errors.
std::string_view scalar_kind(const yaml_event_t& event) {
    if (!is_plain(event)) return "string";
    std::string_view t = scalar_text(event);
    // An empty plain scalar, as in "key:" with nothing after it, reads as null.
    if (t.empty() || t == "~" || t == "null" || t == "Null" || t == "NULL") return "null";
    if (t == "true" || t == "True" || t == "TRUE" || t == "false" || t == "False" || t == "FALSE") return "boolean";
    if (looks_like_integer(t)) return "integer";
    if (looks_like_float(t)) return "floating point";
    return "string";
}

// libyaml gives a null pointer when the node carries no anchor.
std::string anchor_of(const unsigned char* anchor) {
    return anchor ? std::string(reinterpret_cast<const char*>(anchor)) : std::string();
}

// A scalar with the word that names its type in errors.
struct TypedScalar {
    Scalar scalar;
    std::string type;
};

// Reads the nodes of one document. Anchors map to their scalar, or to nothing for a
// sequence or a mapping.
class DocumentReader {
public:
    // Holds a reference to events, which must outlive the reader; anchors stay known for the rest
    // of the document.
    explicit DocumentReader(EventStream& events) : events_(events) {}

    // Reads the node whose first event is `event`; collections are consumed whole, and the
    // scalar items of a sequence are kept.
    FieldValue read_node(const yaml_event_t& event) {
        FieldValue node;
        node.position = position(event.start_mark);
        switch (event.type) {
            case YAML_SCALAR_EVENT: {
                TypedScalar typed = typed_scalar(event);
                // A later anchor with the same name replaces the earlier one, so aliases after it
                // see the new value.
                if (event.data.scalar.anchor) anchors_[anchor_of(event.data.scalar.anchor)] = typed;
                node.scalar = std::move(typed.scalar);
                node.type = std::move(typed.type);
                return node;
            }
            case YAML_ALIAS_EVENT: {
                const auto& anchored = expand_alias(event);
                if (anchored) {
                    node.scalar = anchored->scalar;
                    node.type = anchored->type;
                } else {
                    // An alias of a collection yields an empty Mapping node, so a caller that
                    // expects a scalar reports an aliased collection.
                    node.kind = FieldValue::Kind::Mapping;
                    node.type = "aliased collection";
                }
                return node;
            }
            case YAML_SEQUENCE_START_EVENT:
                // Collection anchors map to nothing, so an alias to them reads as an aliased
                // collection instead of failing as unknown.
                if (event.data.sequence_start.anchor) anchors_[anchor_of(event.data.sequence_start.anchor)] = std::nullopt;
                node.kind = FieldValue::Kind::Sequence;
                node.type = "sequence";
                read_sequence_items(node);
                return node;
            case YAML_MAPPING_START_EVENT:
                if (event.data.mapping_start.anchor) anchors_[anchor_of(event.data.mapping_start.anchor)] = std::nullopt;
                node.kind = FieldValue::Kind::Mapping;
                node.type = "map";
                // The contents of a nested mapping are skipped; only its kind and position are
                // kept.
                skip_collection_rest(1);
                return node;
            default:
                throw YamlError(fmt::format("unexpected YAML event at {}", node.position));
        }
    }

private:
    static TypedScalar typed_scalar(const yaml_event_t& event) {
        return TypedScalar{Scalar{std::string(scalar_text(event)), is_plain(event)}, std::string(scalar_kind(event))};
    }

    const std::optional<TypedScalar>& resolve_alias(const yaml_event_t& event) const {
        auto it = anchors_.find(anchor_of(event.data.alias.anchor));
        if (it == anchors_.end()) throw YamlError(fmt::format("unknown anchor at {}", position(event.start_mark)));
        return it->second;
    }

    // Resolves an alias whose scalar is about to be copied, counting the copy.
    const std::optional<TypedScalar>& expand_alias(const yaml_event_t& event) {
        const auto& anchored = resolve_alias(event);
        if (anchored) {
            // Every copy counts: a 1000-byte anchor aliased five times adds 5000 bytes, and the
            // count never resets within the document.
            expanded_ += anchored->scalar.text.size();
            if (expanded_ > max_alias_expansion) {
                throw YamlError(fmt::format("YAML aliases expand to more than {} MiB (at {})",
                                            max_alias_expansion / (1024 * 1024), position(event.start_mark)));
            }
        }
        return anchored;
    }

    // Reads the items of a sequence whose start event has just been read.
    void read_sequence_items(FieldValue& node) {
        // A nested item is skipped and only flagged through nested, while the scalar items around
        // it are still kept in order.
        for (;;) {
            const yaml_event_t& e = events_.next();
            switch (e.type) {
                case YAML_SEQUENCE_END_EVENT:
                    return;
                case YAML_SCALAR_EVENT: {
                    TypedScalar typed = typed_scalar(e);
                    if (e.data.scalar.anchor) anchors_[anchor_of(e.data.scalar.anchor)] = typed;
                    node.items.push_back(std::move(typed.scalar));
                    break;
                }
                case YAML_ALIAS_EVENT:
                    if (const auto& anchored = expand_alias(e)) {
                        node.items.push_back(anchored->scalar);
                    } else {
                        node.nested = true;
                    }
                    break;
                case YAML_SEQUENCE_START_EVENT:
                case YAML_MAPPING_START_EVENT: {
                    const unsigned char* anchor = e.type == YAML_SEQUENCE_START_EVENT ? e.data.sequence_start.anchor
                                                                                     : e.data.mapping_start.anchor;
                    if (anchor) anchors_[anchor_of(anchor)] = std::nullopt;
                    node.nested = true;
                    // Level 2: the collection is an item of a sequence that is itself a field's
                    // value, one level below the root.
                    skip_collection_rest(2);
                    break;
                }
                default:
                    throw YamlError(fmt::format("unexpected YAML event at {}", position(e.start_mark)));
            }
        }
    }

    // Consumes the events of a collection whose start event has just been read, at
    // nesting level `level` below the document's root.
    void skip_collection_rest(std::size_t level) {
        // depth counts the collections still open in this skip, the first one included, and the
        // check runs before each event: with level 1 it throws once 64 collections are open at
        // once.
        std::size_t depth = 1;
        while (depth > 0) {
            if (level + depth > max_depth) {
                throw YamlError(fmt::format("YAML nesting deeper than {} levels", max_depth));
            }
            const yaml_event_t& e = events_.next();
            switch (e.type) {
                case YAML_SEQUENCE_START_EVENT:
                    if (e.data.sequence_start.anchor) anchors_[anchor_of(e.data.sequence_start.anchor)] = std::nullopt;
                    ++depth;
                    break;
                case YAML_MAPPING_START_EVENT:
                    if (e.data.mapping_start.anchor) anchors_[anchor_of(e.data.mapping_start.anchor)] = std::nullopt;
                    ++depth;
                    break;
                case YAML_SEQUENCE_END_EVENT:
                case YAML_MAPPING_END_EVENT:
                    --depth;
                    break;
                case YAML_SCALAR_EVENT:
                    // Anchors inside skipped collections are still recorded, so later aliases
                    // resolve to them.
                    if (e.data.scalar.anchor) anchors_[anchor_of(e.data.scalar.anchor)] = typed_scalar(e);
                    break;
                // Skipped aliases are only checked to exist; nothing is copied, so they add
                // nothing to the expansion count.
                case YAML_ALIAS_EVENT:
                    (void)resolve_alias(e);
                    break;
                default:
                    throw YamlError(fmt::format("unexpected YAML event at {}", position(e.start_mark)));
            }
        }
    }

    EventStream& events_;
    // Keys are anchor names; nullopt marks an anchored sequence or mapping.
    std::map<std::string, std::optional<TypedScalar>> anchors_;
    std::size_t expanded_ = 0;  // bytes copied by aliases so far
};

}  // namespace

std::string type_error(const FieldValue& value, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {} at {}", value.type, expected, value.position);
}

// Returns one slot per entry of fields, in that order; fields absent from the text stay nullopt,
// and keys not in fields are read and dropped. Text with no document, or a document that is one
// empty plain scalar, gives all nullopt. A root that is not a mapping throws a type error naming
// type_name; non-scalar keys, duplicate keys and a second document throw as well.
std::vector<std::optional<FieldValue>> read_fields(std::string_view text, std::string_view type_name,
                                                   std::span<const std::string_view> fields) {
    std::vector<std::optional<FieldValue>> values(fields.size());
    EventStream events(text);
    if (events.next().type != YAML_STREAM_START_EVENT) throw YamlError("missing YAML stream start");
    const yaml_event_t* event = &events.next();
    if (event->type == YAML_STREAM_END_EVENT) return values;  // no document at all
    if (event->type != YAML_DOCUMENT_START_EVENT) throw YamlError("missing YAML document start");

    DocumentReader reader(events);
    event = &events.next();
    // For example, the text "---" alone gives a document whose root is an empty plain scalar.
    if (event->type == YAML_SCALAR_EVENT && is_plain(*event) && event->data.scalar.length == 0) {
        // One empty plain scalar: a document without content.
    } else if (event->type != YAML_MAPPING_START_EVENT) {
        throw YamlError(type_error(reader.read_node(*event), type_name));
    } else {
        std::set<std::string> seen;
        for (;;) {
            event = &events.next();
            if (event->type == YAML_MAPPING_END_EVENT) break;
            FieldValue key = reader.read_node(*event);
            if (key.kind != FieldValue::Kind::Scalar) throw YamlError(type_error(key, "field identifier"));
            // Duplicates are refused for every key, wanted or not, and compared by text alone, so
            // 'a' and a count as the same key.
            if (!seen.insert(key.scalar.text).second) {
                throw YamlError(fmt::format("duplicate field `{}` at {}", key.scalar.text, key.position));
            }
            // Values of unwanted keys are still read in full, so their anchors remain usable and
            // their nesting is still limited.
            FieldValue value = reader.read_node(events.next());
            auto wanted = std::find(fields.begin(), fields.end(), key.scalar.text);
            if (wanted != fields.end()) values[static_cast<std::size_t>(wanted - fields.begin())] = std::move(value);
        }
    }
    if (events.next().type != YAML_DOCUMENT_END_EVENT) throw YamlError("missing YAML document end");
    event = &events.next();
    // A second document is refused rather than ignored.
    if (event->type == YAML_DOCUMENT_START_EVENT) {
        throw YamlError(fmt::format("more than one YAML document in the stream (the second begins at {})",
                                    position(event->start_mark)));
    }
    if (event->type != YAML_STREAM_END_EVENT) throw YamlError("missing YAML stream end");
    return values;
}

std::vector<std::optional<std::string>> read_text_fields(std::string_view text, std::string_view type_name,
                                                         std::span<const std::string_view> fields) {
    auto values = read_fields(text, type_name, fields);
    std::vector<std::optional<std::string>> texts(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!values[i]) continue;
        if (values[i]->kind != FieldValue::Kind::Scalar) {
            throw YamlError(fmt::format("{}: {}", fields[i], type_error(*values[i], "a string")));
        }
        texts[i] = std::move(values[i]->scalar.text);
    }
    return texts;
}

// ---------------------------------------------------------------------------------------
// Writing

namespace {

// Characters that no scalar style but double quotes with escapes can carry unchanged:
// controls (a tab and a carriage return included), DEL, the C1 block, the byte order mark,
// non-characters, and the Unicode line and paragraph separators (which YAML folds).
bool needs_escape(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF ||
           c == 0xFFFE || c == 0xFFFF;
}

// With allow_line_feed set, a line feed alone does not call for escapes, since a literal block can
// carry it. Decodes one code point at a time; append_scalar checks the UTF-8 first.
bool has_escape_char(std::string_view value, bool allow_line_feed) {
    while (!value.empty()) {
        auto cp = text::decode_utf8(value);
        if (!(allow_line_feed && cp->value == '\n') && needs_escape(cp->value)) return true;
        value.remove_prefix(cp->length);
    }
    return false;
}

std::string ascii_lower(std::string_view value) {
    std::string lower(value);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The words that YAML 1.1 readers take as booleans; they are always single-quoted, even where
// reads_as_other_type would catch them too.
bool is_yes_no_word(std::string_view v) {
    static constexpr std::array words{"y",   "Y",   "n",   "N",   "no",   "No",   "NO",    "on",
                                      "On",  "ON",  "yes", "Yes", "YES",  "off",  "Off",   "OFF",
                                      "true", "True", "TRUE", "false", "False", "FALSE"};
    return std::find(words.begin(), words.end(), v) != words.end();
}

// Would a typed reader take the plain scalar for something other than a text?
bool reads_as_other_type(std::string_view v) {
    std::string lower = ascii_lower(v);
    // Empty text, and text that begins with a digit, a sign or '.', is quoted: "1.0", "-x" and
    // ".inf" all are, which covers every number form without parsing it.
    if (lower.empty() || is_digit(lower[0]) || lower[0] == '+' || lower[0] == '-' || lower[0] == '.') return true;
    static constexpr std::array words{"y", "n", "~", "no", "on", "yes", "off", "nil", "nan", "true", "null", "false"};
    return std::find(words.begin(), words.end(), lower) != words.end();
}

// v is never empty here: reads_as_other_type has already sent empty text to single quotes. Among
// others, "a: b", "key:", "x #y" and " lead" are unsafe.
bool plain_is_unsafe(std::string_view v) {
    static constexpr std::string_view leading_indicators = "#,[]{}&*!|>'%`\"@";
    if (leading_indicators.find(v.front()) != std::string_view::npos) return true;
    if ((v.front() == '?' || v.front() == ':') && (v.size() == 1 || v[1] == ' ')) return true;
    if (v.find(": ") != std::string_view::npos || v.back() == ':') return true;
    if (v.find(" #") != std::string_view::npos) return true;
    return v.front() == ' ' || v.back() == ' ';
}

// A space before any line feed or at the very end sends the text to double quotes instead of a
// literal block.
bool literal_can_carry(std::string_view v) {
    if (has_escape_char(v, true)) return false;
    if (v.find(" \n") != std::string_view::npos) return false;
    return v.back() != ' ';
}

void append_single_quoted(std::string& out, std::string_view v) {
    out += '\'';
    for (char c : v) {
        // A quote inside single quotes is written twice: it's becomes 'it''s'.
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
}

void append_double_quoted(std::string& out, std::string_view v) {
    out += '"';
    while (!v.empty()) {
        auto cp = text::decode_utf8(v);
        char32_t c = cp->value;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case 0x00: out += "\\0"; break;
            case 0x07: out += "\\a"; break;
            case 0x08: out += "\\b"; break;
            case 0x09: out += "\\t"; break;
            case 0x0A: out += "\\n"; break;
            case 0x0B: out += "\\v"; break;
            case 0x0C: out += "\\f"; break;
            case 0x0D: out += "\\r"; break;
            case 0x1B: out += "\\e"; break;
            case 0x85: out += "\\N"; break;
            case 0x2028: out += "\\L"; break;
            case 0x2029: out += "\\P"; break;
            default:
                if (needs_escape(c)) {
                    out += c <= 0xFF ? fmt::format("\\x{:02X}", static_cast<unsigned>(c))
                                     : fmt::format("\\u{:04X}", static_cast<unsigned>(c));
                } else {
                    out.append(v.substr(0, cp->length));
                }
        }
        v.remove_prefix(cp->length);
    }
    out += '"';
}

// "|" with the indentation indicator when the first line would not show the indentation,
// and the chomping indicator that keeps exactly the text's final line feeds.
bool append_literal(std::string& out, std::string_view v, std::size_t indent) {
    out += " |";
    // A leading space or an empty first line would mislead a reader looking for the block's
    // indentation, so the indicator 2 states it, matching the two extra spaces of margin.
    if (v.front() == ' ' || v.front() == '\n') out += '2';
    bool keep = false;
    // Chomping: '-' when the text has no final line feed, nothing for exactly one, and '+' for two
    // or more or for a text that is just "\n"; "a\nb\n\n" gets |+.
    if (v.back() != '\n') {
        out += '-';
    } else if (v.size() == 1 || v[v.size() - 2] == '\n') {
        out += '+';
        keep = true;
    }
    out += '\n';
    std::string_view rest = v;
    // The final line feed is dropped because the loop writes one after every line, the last
    // included: "a\nb\n" gives lines "a" and "b", each ended by a line feed.
    if (rest.back() == '\n') rest.remove_suffix(1);
    std::string margin(indent + 2, ' ');
    for (;;) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // Empty lines get no margin, so blank lines carry no trailing spaces.
        if (!line.empty()) out += margin;
        out.append(line);
        out += '\n';
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return keep;
}

}  // namespace

// Takes the first style that fits: boolean words single-quoted; text with a line feed as a literal
// block if it can be, otherwise double-quoted; other escapable characters double-quoted; text a
// reader would type or misparse single-quoted; everything else plain. So "yes" gives 'yes', "a\nb"
// a literal block, "tab\there" double quotes, "8080" '8080' and "work" stays plain.
ScalarStyle choose_style(std::string_view value) {
    if (is_yes_no_word(value)) return ScalarStyle::SingleQuoted;
    if (value.find('\n') != std::string_view::npos) {
        return literal_can_carry(value) ? ScalarStyle::Literal : ScalarStyle::DoubleQuoted;
    }
    if (has_escape_char(value, false)) return ScalarStyle::DoubleQuoted;
    if (reads_as_other_type(value) || plain_is_unsafe(value)) return ScalarStyle::SingleQuoted;
    return ScalarStyle::Plain;
}

// Appends the value that follows a key's colon, as " value\n" or as a literal block, which ends
// its own lines; only the literal style can return true. Invalid UTF-8 throws before anything is
// appended.
bool append_scalar(std::string& out, std::string_view value, std::size_t indent) {
    if (!text::is_valid_utf8(value)) throw YamlError("cannot write a text that is not valid UTF-8");
    switch (choose_style(value)) {
        case ScalarStyle::Literal:
            return append_literal(out, value, indent);
        case ScalarStyle::Plain:
            out += ' ';
            out.append(value);
            break;
        case ScalarStyle::SingleQuoted:
            out += ' ';
            append_single_quoted(out, value);
            break;
        case ScalarStyle::DoubleQuoted:
            out += ' ';
            append_double_quoted(out, value);
            break;
    }
    out += '\n';
    return false;
}

// Writes one top-level line per entry, in the given order, with keys appended unquoted: the entry
// default and work gives "default: work\n".
std::string write_mapping(std::span<const std::pair<std::string_view, std::string_view>> entries) {
    std::string out;
    for (const auto& [key, value] : entries) {
        out.append(key);
        out += ':';
        append_scalar(out, value);
    }
    return out;
}

}  // namespace youtrack_config::yaml
