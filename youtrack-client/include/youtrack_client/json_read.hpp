#pragma once
// Reading and writing the service's records.
//
// Records are read straight from JSON text by a pull reader, so that the rules the records
// promise hold exactly: keys are matched case-sensitively, unknown keys are skipped, a known
// key given twice fails ("duplicate field `k`"), a missing required key fails ("missing field
// `k`"), null is accepted only where a field allows it, and a record may also be given as an
// array of its field values. Each record describes its fields once (`Record<T>`); the reader
// and the writer are generic over that description.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "youtrack_client/error.hpp"

namespace youtrack_client::json {

using Value = nlohmann::ordered_json;

// A failure to read JSON into a record: malformed text, a wrong type, a missing or repeated key.
// Part of the program's one error tree, so a decode failure anywhere is reported with its context.
class JsonError : public Error {
public:
    using Error::Error;
};

// A JSON value kept as its text, exactly as it was read (key order, duplicates and all).
// Holding the text instead of a tree keeps long issue lists small and fast to read; `parse`
// gives the tree when a value is looked at.
class RawValue {
public:
    RawValue() : text_("null") {}
    // `text` must be one valid JSON value.
    static RawValue from_text(std::string text) { return RawValue(std::move(text)); }
    static RawValue from_value(const Value& value);

    const std::string& text() const noexcept { return text_; }
    bool is_null() const noexcept { return text_ == "null"; }
    Value parse() const;

    bool operator==(const RawValue&) const = default;

private:
    explicit RawValue(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

// Thrown when decoding would pass the DecodeAllowance in force.
class AllowanceExceeded : public std::exception {
public:
    const char* what() const noexcept override { return "decoding would take more memory than allowed"; }
};

// A bound on the memory that decoding may take on this thread while the allowance lives. The
// readers count what the records, lists, texts and values they make take at least, so that a
// text of very many tiny values fails on the way (AllowanceExceeded) long before the memory it
// would take runs out. Allowances nest: the newest is in force.
class DecodeAllowance {
public:
    explicit DecodeAllowance(std::uint64_t bytes);
    ~DecodeAllowance();
    DecodeAllowance(const DecodeAllowance&) = delete;
    DecodeAllowance& operator=(const DecodeAllowance&) = delete;

    // What decoding has counted so far.
    std::uint64_t used() const noexcept { return used_; }

    // Counts `bytes` against the allowance in force, if any.
    static void charge(std::uint64_t bytes) {
        if (current_ != nullptr) current_->take(bytes);
    }

private:
    void take(std::uint64_t bytes);

    static constinit inline thread_local DecodeAllowance* current_ = nullptr;
    DecodeAllowance* outer_;
    std::uint64_t left_;
    std::uint64_t used_ = 0;
};

// The heap memory that a text of this length takes beyond its own object (short texts live
// inside it), at least.
inline std::uint64_t text_bytes(std::string_view text) { return text.size() > 15 ? text.size() + 1 : 0; }

// A pull reader over JSON text. Strings with invalid UTF-8 are repaired (U+FFFD), never rejected.
class Reader {
public:
    enum class Kind { Null, Bool, Number, String, Object, Array };

    // `with_position`: whether error messages end with " at line L column C" (readers of
    // response bodies report positions; readers of already parsed values do not).
    explicit Reader(std::string_view text, bool with_position = true);

    // Kind of the next value (skips whitespace). Fails on malformed input or end of text.
    Kind peek();

    void read_null();
    bool read_bool(std::string_view expected = "a boolean");
    std::int64_t read_i64(std::string_view expected = "i64");
    std::string read_string(std::string_view expected = "a string");
    Value read_value();
    void skip_value();
    // The text of the next value, validated and passed over.
    std::string_view read_raw();

    // Objects: begin_object, then next_key until it returns false (the closing brace is eaten).
    void begin_object();
    bool next_key(std::string& key);
    // Arrays: begin_array, then next_element until it returns false (the closing bracket is eaten).
    void begin_array();
    bool next_element();

    // Only whitespace may follow the top-level value.
    void finish();

    [[noreturn]] void fail(std::string message) const;
    // "invalid type: <the next value>, expected <expected>"; consumes the offending value.
    [[noreturn]] void invalid_type(std::string_view expected);

private:
    void skip_ws();
    char expect_char(char c, const char* what);
    std::string parse_string_raw();
    void parse_number(std::string& text, bool& is_integer);
    std::string describe_next();
    Value parse_value(int depth);
    void skip(int depth);

    std::string_view text_;
    std::size_t pos_ = 0;
    bool with_position_;
    // Per open container: whether an element/key has been read already (for comma handling).
    std::vector<bool> first_;
};

// ---------------------------------------------------------------------------------------------
// Record descriptions.

enum FieldFlags : unsigned {
    kNone = 0,
    kRequired = 1,      // missing key fails with "missing field `k`"
    kNullAsEmpty = 2,   // null reads as the field's default (text, list, flag, nested record)
    kOmitIfAbsent = 4,  // writer leaves out an absent optional
    kOmitIfEmpty = 8,   // writer leaves out an empty list or text
};

template <class Owner, class Member>
struct Field {
    std::string_view key;
    Member Owner::*member;
    unsigned flags = kNone;
};

template <class Owner, class Member>
constexpr Field<Owner, Member> field(std::string_view key, Member Owner::*member, unsigned flags = kNone) {
    return {key, member, flags};
}

// Specialise with `static constexpr std::string_view name` and `static constexpr auto fields`
// (a tuple of `field(...)` in the record's key order).
template <class T>
struct Record;

template <class T, class = void>
struct is_record : std::false_type {};
template <class T>
struct is_record<T, std::void_t<decltype(Record<T>::fields)>> : std::true_type {};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};

template <class T>
T read(Reader& reader);

template <class T>
T read_record(Reader& reader) {
    using R = Record<T>;
    constexpr std::size_t count = std::tuple_size_v<std::remove_cv_t<decltype(R::fields)>>;
    T out{};
    bool seen[count > 0 ? count : 1] = {};

    auto read_field = [&](const auto& f) {
        using M = std::remove_cvref_t<decltype(out.*(f.member))>;
        if constexpr (!is_optional<M>::value && !std::is_same_v<M, Value> && !std::is_same_v<M, RawValue>) {
            if ((f.flags & kNullAsEmpty) && reader.peek() == Reader::Kind::Null) {
                reader.read_null();
                out.*(f.member) = M{};
                return;
            }
        }
        out.*(f.member) = read<M>(reader);
    };

    const Reader::Kind kind = reader.peek();
    if (kind == Reader::Kind::Object) {
        reader.begin_object();
        std::string key;
        while (reader.next_key(key)) {
            bool matched = false;
            std::size_t index = 0;
            std::apply(
                [&](const auto&... f) {
                    ((matched || (f.key == key ? (matched = true, true) : (++index, false))), ...);
                },
                R::fields);
            if (!matched) {
                reader.skip_value();
                continue;
            }
            if (seen[index]) reader.fail("duplicate field `" + key + "`");
            seen[index] = true;
            std::size_t i = 0;
            std::apply([&](const auto&... f) { ((i++ == index ? read_field(f) : void()), ...); }, R::fields);
        }
        std::size_t i = 0;
        std::apply(
            [&](const auto&... f) {
                ((!seen[i] && (f.flags & kRequired) ? reader.fail("missing field `" + std::string(f.key) + "`")
                                                    : void(),
                  ++i),
                 ...);
            },
            R::fields);
        return out;
    }
    if (kind == Reader::Kind::Array) {
        reader.begin_array();
        std::size_t i = 0;
        bool ended = false;
        std::apply(
            [&](const auto&... f) {
                (
                    [&] {
                        if (!ended && !reader.next_element()) ended = true;
                        if (ended) {
                            if (f.flags & kRequired)
                                reader.fail("invalid length " + std::to_string(i) + ", expected struct " +
                                            std::string(R::name) + " with " + std::to_string(count) + " elements");
                        } else {
                            read_field(f);
                        }
                        ++i;
                    }(),
                    ...);
            },
            R::fields);
        if (!ended && reader.next_element()) reader.fail("trailing characters");
        return out;
    }
    reader.invalid_type("struct " + std::string(R::name));
}

template <class T>
T read(Reader& reader) {
    if constexpr (std::is_same_v<T, std::string>) {
        std::string text = reader.read_string();
        DecodeAllowance::charge(text_bytes(text));
        return text;
    } else if constexpr (std::is_same_v<T, bool>) {
        return reader.read_bool();
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return reader.read_i64();
    } else if constexpr (std::is_same_v<T, Value>) {
        return reader.read_value();
    } else if constexpr (std::is_same_v<T, RawValue>) {
        const std::string_view raw = reader.read_raw();
        DecodeAllowance::charge(text_bytes(raw));
        return RawValue::from_text(std::string(raw));
    } else if constexpr (is_optional<T>::value) {
        if (reader.peek() == Reader::Kind::Null) {
            reader.read_null();
            return std::nullopt;
        }
        return read<typename T::value_type>(reader);
    } else if constexpr (is_vector<T>::value) {
        if (reader.peek() != Reader::Kind::Array) reader.invalid_type("a sequence");
        // Elements gather in a vector kept for the next read of this type, so the result is
        // allocated once at its final size: long lists of records hold no spare capacity.
        // A nested read of the same type finds the spare vector taken and uses its own.
        static thread_local T spare;
        T items = std::move(spare);
        items.clear();
        reader.begin_array();
        while (reader.next_element()) {
            DecodeAllowance::charge(sizeof(typename T::value_type));
            items.push_back(read<typename T::value_type>(reader));
        }
        T out(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        items.clear();
        spare = std::move(items);
        return out;
    } else {
        static_assert(is_record<T>::value, "no JSON reader for this type");
        return read_record<T>(reader);
    }
}

// Reads a whole JSON text (a response body) as T.
template <class T>
T decode(std::string_view text) {
    Reader reader(text);
    T out = read<T>(reader);
    reader.finish();
    return out;
}

// Reads an already parsed JSON value as T; messages carry no position.
template <class T>
T from_value(const Value& value) {
    const std::string text = value.dump(-1, ' ', false, Value::error_handler_t::replace);
    Reader reader(text, false);
    T out = read<T>(reader);
    reader.finish();
    return out;
}

// ---------------------------------------------------------------------------------------------
// Writing.

template <class T>
Value to_value(const T& v);

template <class T>
Value record_to_value(const T& record) {
    Value out = Value::object();
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    const auto& member = record.*(f.member);
                    using M = std::remove_cvref_t<decltype(member)>;
                    if constexpr (is_optional<M>::value) {
                        if ((f.flags & kOmitIfAbsent) && !member) return;
                    }
                    if constexpr (is_vector<M>::value || std::is_same_v<M, std::string>) {
                        if ((f.flags & kOmitIfEmpty) && member.empty()) return;
                    }
                    out[std::string(f.key)] = to_value(member);
                }(),
                ...);
        },
        Record<T>::fields);
    return out;
}

template <class T>
Value to_value(const T& v) {
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t>) {
        return Value(v);
    } else if constexpr (std::is_same_v<T, Value>) {
        return v;
    } else if constexpr (std::is_same_v<T, RawValue>) {
        return v.parse();
    } else if constexpr (is_optional<T>::value) {
        return v ? to_value(*v) : Value(nullptr);
    } else if constexpr (is_vector<T>::value) {
        Value out = Value::array();
        for (const auto& item : v) out.push_back(to_value(item));
        return out;
    } else {
        static_assert(is_record<T>::value, "no JSON writer for this type");
        return record_to_value(v);
    }
}

// Pretty JSON text as the commands print it: two-space indentation and a final newline.
std::string pretty(const Value& value);
// Compact JSON text (request bodies, embedded values).
std::string compact(const Value& value);

}  // namespace youtrack_client::json
