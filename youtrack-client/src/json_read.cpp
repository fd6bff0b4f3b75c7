/*
 * Reads JSON text in one forward pass over a string view, either into a Value tree or piece by
 * piece through peek, the read_* calls and the begin/next pairs for objects and arrays. A stack of
 * flags, one per open object or array, records whether the next member is the first, and that is
 * how commas and closing brackets are checked. Each begin_object or begin_array stays open until
 * next_key or next_element returns false. Every error throws JsonError through fail, with an
 * optional line and column. Building a tree charges estimated memory through DecodeAllowance, and
 * RawValue keeps a value as compact text that is parsed again later.
 */
#include "youtrack_client/json_read.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "youtrack_client/text.hpp"

namespace youtrack_client::json {
namespace {

// Deepest nesting allowed. It is checked against open containers in begin_object and begin_array
// and against recursion depth in parse_value and skip, so deeply nested input fails instead of
// running out of stack.
constexpr int kMaxDepth = 128;

// Only the four JSON whitespace bytes count. Anything else, such as a form feed, stops skip_ws and
// is then judged as a value or as trailing characters.
bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Appended once in a string for each byte at or above 0x80 that does not start a valid UTF-8
// sequence.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Used only to describe a number in error messages; fmt's default gives the shortest text that
// reads back to the same double, so 1.5 prints as 1.5.
std::string format_float(double d) {
    return fmt::format("{}", d);
}

// Finds the keys an object being read already holds. The service's value objects hold a
// handful of keys, which a scan finds fastest; past that a sorted index keeps every lookup
// logarithmic, so that a huge object reads in time proportional to its size (times log n,
// whatever the keys: no hash that crafted keys could make collide).
class KeyIndex {
public:
    // Returns the key's position among `entries`, which must be the container that every add call
    // was told about. Until indexing starts it compares the key with each entry in order.
    template <class Entries>
    std::optional<std::size_t> find(const Entries& entries, const std::string& key) const {
        if (!indexed_) {
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (entries.begin()[i].first == key) return i;
            return std::nullopt;
        }
        auto it = positions_.find(key);
        if (it == positions_.end()) return std::nullopt;
        return it->second;
    }

    // Records `key`, which is about to be appended to `entries`.
    template <class Entries>
    void add(const Entries& entries, const std::string& key) {
        if (!indexed_) {
            // Nothing is recorded while fewer than 16 entries exist. When the 17th key is added,
            // the 16 existing keys are indexed at positions 0 to 15 and the new key at 16; from
            // then on every key is recorded.
            if (entries.size() < kScanLimit) return;
            for (std::size_t i = 0; i < entries.size(); ++i) positions_.emplace(entries.begin()[i].first, i);
            indexed_ = true;
        }
        // The key's position is the current size because the caller appends it right after this
        // call; calling add after the append would record it one place too far.
        positions_.emplace(key, entries.size());
    }

private:
    static constexpr std::size_t kScanLimit = 16;
    // Switches once from scanning to map lookups and never switches back.
    bool indexed_ = false;
    std::map<std::string, std::size_t, std::less<>> positions_;
};

}  // namespace

// With with_position false, errors carry no line and column, which saves the rescan of the text
// that fail would do.
Reader::Reader(std::string_view text, bool with_position) : text_(text), with_position_(with_position) {}

void Reader::fail(std::string message) const {
    if (with_position_) {
        std::size_t line = 1;
        std::size_t column = 0;
        // pos_ may already sit past the end, so counting stops at the end of the text.
        const std::size_t end = pos_ < text_.size() ? pos_ : text_.size();
        for (std::size_t i = 0; i < end; ++i) {
            if (text_[i] == '\n') {
                ++line;
                column = 0;
            } else {
                ++column;
            }
        }
        message += fmt::format(" at line {} column {}", line, column);
    }
    throw JsonError(message);
}

void Reader::skip_ws() {
    while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
}

// Skips whitespace, then consumes exactly `c` and returns it; `what` appears only in the
// end-of-input message.
char Reader::expect_char(char c, const char* what) {
    skip_ws();
    if (pos_ >= text_.size()) fail(fmt::format("EOF while parsing {}", what));
    if (text_[pos_] != c) fail(fmt::format("expected `{}`", c));
    return text_[pos_++];
}

// Classifies the next value by its first non-space byte without consuming it, so 'n' means Null
// even when "null" does not follow; the read_* methods check the rest. An unknown byte is consumed
// before failing so that the reported column points at it.
Reader::Kind Reader::peek() {
    skip_ws();
    if (pos_ >= text_.size()) fail("EOF while parsing a value");
    switch (text_[pos_]) {
        case 'n': return Kind::Null;
        case 't':
        case 'f': return Kind::Bool;
        case '"': return Kind::String;
        case '{': return Kind::Object;
        case '[': return Kind::Array;
        default:
            if (text_[pos_] == '-' || (text_[pos_] >= '0' && text_[pos_] <= '9')) return Kind::Number;
            ++pos_;
            fail("expected value");
    }
}

// Any other value fails through invalid_type, which consumes and names what was found, e.g.
// "invalid type: boolean `true`, expected unit".
void Reader::read_null() {
    if (peek() != Kind::Null) invalid_type("unit");
    // Text such as "nope", or "nul" at the end, fails here with the position one byte past the
    // 'n'.
    if (text_.substr(pos_, 4) != "null") {
        ++pos_;
        fail("expected ident");
    }
    pos_ += 4;
}

// `expected` appears only in the type error when the next value does not start with t or f. A
// value starting with t or f that is neither literal fails as "expected ident".
bool Reader::read_bool(std::string_view expected) {
    if (peek() != Kind::Bool) invalid_type(expected);
    if (text_.substr(pos_, 4) == "true") {
        pos_ += 4;
        return true;
    }
    if (text_.substr(pos_, 5) == "false") {
        pos_ += 5;
        return false;
    }
    ++pos_;
    fail("expected ident");
}

// Checks strict JSON number syntax and copies the number's text into `out` without converting it.
// `is_integer` stays true only when there is neither a fraction nor an exponent, so "1e3" and
// "2.0" are not integers.
void Reader::parse_number(std::string& out, bool& is_integer) {
    const std::size_t start = pos_;
    is_integer = true;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    auto digit = [&] { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; };
    if (!digit()) fail("invalid number");
    // A leading zero must stand alone: "0" and "-0.5" pass, "01" fails.
    if (text_[pos_] == '0') {
        ++pos_;
        if (digit()) fail("invalid number");
    } else {
        while (digit()) ++pos_;
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
        is_integer = false;
        ++pos_;
        // A fraction or an exponent needs at least one digit, so "1.", "1e" and "1e+" all fail.
        if (!digit()) fail("invalid number");
        while (digit()) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        is_integer = false;
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (!digit()) fail("invalid number");
        while (digit()) ++pos_;
    }
    out.assign(text_.substr(start, pos_ - start));
}

// Returns integers that fit int64. One that fits only uint64, such as 18446744073709551615, fails
// as an out-of-range value. Anything else fails as a floating-point type error: fractions,
// exponents, and integers beyond both types such as -9223372036854775809, because the unsigned
// parse rejects '-'. For example, 1.5 gives "invalid type: floating point `1.5`, expected ...".
std::int64_t Reader::read_i64(std::string_view expected) {
    if (peek() != Kind::Number) invalid_type(expected);
    std::string number;
    bool is_integer;
    parse_number(number, is_integer);
    if (is_integer) {
        std::int64_t value;
        auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (ec == std::errc() && ptr == number.data() + number.size()) return value;
        std::uint64_t unsigned_value;
        auto [uptr, uec] = std::from_chars(number.data(), number.data() + number.size(), unsigned_value);
        if (uec == std::errc() && uptr == number.data() + number.size())
            fail(fmt::format("invalid value: integer `{}`, expected {}", number, expected));
    }
    double d = 0;
    std::from_chars(number.data(), number.data() + number.size(), d);
    fail(fmt::format("invalid type: floating point `{}`, expected {}", format_float(d), expected));
}

// Returns the unescaped contents and leaves pos_ just past the closing quote. Valid UTF-8 is
// copied byte for byte and each bad byte becomes one kReplacement, so bad encoding never fails.
// Only raw control bytes, bad escapes or a missing closing quote fail.
std::string Reader::parse_string_raw() {
    // Opening quote already checked by the caller.
    ++pos_;
    std::string out;
    const auto* data = reinterpret_cast<const unsigned char*>(text_.data());
    const std::size_t size = text_.size();
    for (;;) {
        // Copy the plain run in one go.
        std::size_t run = pos_;
        while (run < size && data[run] != '"' && data[run] != '\\' && data[run] >= 0x20 && data[run] < 0x80) ++run;
        out.append(text_.data() + pos_, run - pos_);
        pos_ = run;
        if (pos_ >= size) fail("EOF while parsing a string");
        const unsigned char c = data[pos_];
        if (c == '"') {
            ++pos_;
            return out;
        }
        if (c < 0x20) {
            ++pos_;
            fail("control character (\\u0000-\\u001F) found while parsing a string");
        }
        if (c >= 0x80) {
            // decode_utf8 sees the rest of the text from this byte. A missing result and a zero
            // length both count as invalid. Only one byte is skipped, so the bytes after it can
            // still start a sequence.
            const auto cp = decode_utf8(std::string_view(text_).substr(pos_));
            const std::size_t len = cp ? cp->length : 0;
            if (len == 0) {
                out.append(kReplacement);
                ++pos_;
            } else {
                out.append(text_.data() + pos_, len);
                pos_ += len;
            }
            continue;
        }
        // Escape.
        ++pos_;
        if (pos_ >= size) fail("EOF while parsing a string");
        const char e = text_[pos_++];
        switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                auto hex4 = [&]() -> std::uint32_t {
                    // With fewer than four bytes left, pos_ moves to the end so the error reports
                    // the end of input.
                    if (pos_ + 4 > size) {
                        pos_ = size;
                        fail("EOF while parsing a string");
                    }
                    std::uint32_t v = 0;
                    for (int i = 0; i < 4; ++i) {
                        const char h = text_[pos_++];
                        v <<= 4;
                        if (h >= '0' && h <= '9') v |= static_cast<std::uint32_t>(h - '0');
                        else if (h >= 'a' && h <= 'f') v |= static_cast<std::uint32_t>(h - 'a' + 10);
                        else if (h >= 'A' && h <= 'F') v |= static_cast<std::uint32_t>(h - 'A' + 10);
                        else fail("invalid escape");
                    }
                    return v;
                };
                std::uint32_t cp = hex4();
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (text_.substr(pos_, 2) == "\\u") {
                        const std::size_t save = pos_;
                        pos_ += 2;
                        const std::uint32_t low = hex4();
                        if (low >= 0xDC00 && low <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        } else {
                            pos_ = save;  // lone high surrogate; the next escape stands alone
                            cp = 0xFFFD;
                        }
                    } else {
                        // A high surrogate with no escape after it becomes U+FFFD, and so does a
                        // lone low surrogate below.
                        cp = 0xFFFD;
                    }
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    cp = 0xFFFD;
                }
                append_utf8(out, cp);
                break;
            }
            default: fail("invalid escape");
        }
    }
}

std::string Reader::read_string(std::string_view expected) {
    if (peek() != Kind::String) invalid_type(expected);
    return parse_string_raw();
}

// Consumes the next value whole and names it for an error message. A bad string can fail here with
// its own error first. Numbers are named by the same test as read_i64, and objects and arrays are
// skipped and named only as map or sequence.
std::string Reader::describe_next() {
    switch (peek()) {
        case Kind::Null: read_null(); return "null";
        case Kind::Bool: return read_bool() ? "boolean `true`" : "boolean `false`";
        case Kind::String: return fmt::format("string \"{}\"", parse_string_raw());
        case Kind::Number: {
            std::string number;
            bool is_integer;
            parse_number(number, is_integer);
            if (is_integer) {
                std::int64_t v;
                auto [p, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
                if (ec == std::errc() && p == number.data() + number.size()) return fmt::format("integer `{}`", number);
                std::uint64_t u;
                auto [up, uec] = std::from_chars(number.data(), number.data() + number.size(), u);
                if (uec == std::errc() && up == number.data() + number.size()) return fmt::format("integer `{}`", number);
            }
            double d = 0;
            std::from_chars(number.data(), number.data() + number.size(), d);
            return fmt::format("floating point `{}`", format_float(d));
        }
        case Kind::Object: skip(0); return "map";
        case Kind::Array: skip(0); return "sequence";
    }
    return "value";
}

// Always throws. The offending value is consumed first, so the position in the message is just
// after it.
void Reader::invalid_type(std::string_view expected) {
    const std::string found = describe_next();
    fail(fmt::format("invalid type: {}, expected {}", found, expected));
}

// first_.size() is the number of open containers, so the 129th nested container fails. The pushed
// true means the first member needs no comma before it.
void Reader::begin_object() {
    if (peek() != Kind::Object) invalid_type("a map");
    if (first_.size() >= static_cast<std::size_t>(kMaxDepth)) fail("recursion limit exceeded");
    ++pos_;
    first_.push_back(true);
}

// Call after begin_object and after each member's value has been read or skipped. At '}' it pops
// the container and returns false, which also covers an empty object. Otherwise it requires a
// comma between members and rejects a trailing comma as in {"a":1,}. It then reads the key and
// leaves pos_ just past the colon.
bool Reader::next_key(std::string& key) {
    skip_ws();
    if (pos_ >= text_.size()) fail("EOF while parsing an object");
    if (text_[pos_] == '}') {
        ++pos_;
        first_.pop_back();
        return false;
    }
    if (!first_.back()) {
        if (text_[pos_] != ',') fail("expected `,` or `}`");
        ++pos_;
        skip_ws();
        if (pos_ < text_.size() && text_[pos_] == '}') fail("trailing comma");
    }
    first_.back() = false;
    skip_ws();
    if (pos_ >= text_.size()) fail("EOF while parsing an object");
    if (text_[pos_] != '"') fail("key must be a string");
    key = parse_string_raw();
    skip_ws();
    if (pos_ >= text_.size()) fail("EOF while parsing an object");
    if (text_[pos_] != ':') fail("expected `:`");
    ++pos_;
    return true;
}

void Reader::begin_array() {
    if (peek() != Kind::Array) invalid_type("a sequence");
    if (first_.size() >= static_cast<std::size_t>(kMaxDepth)) fail("recursion limit exceeded");
    ++pos_;
    first_.push_back(true);
}

// Follows the same protocol as next_key for arrays: false at ']', a comma before every element but
// the first, and pos_ left at the element, which the caller must read or skip before calling
// again.
bool Reader::next_element() {
    skip_ws();
    if (pos_ >= text_.size()) fail("EOF while parsing a list");
    if (text_[pos_] == ']') {
        ++pos_;
        first_.pop_back();
        return false;
    }
    if (!first_.back()) {
        if (text_[pos_] != ',') fail("expected `,` or `]`");
        ++pos_;
        skip_ws();
        if (pos_ < text_.size() && text_[pos_] == ']') fail("trailing comma");
    }
    first_.back() = false;
    return true;
}

// Only whitespace may follow the top-level value; "1 2" fails with trailing characters.
void Reader::finish() {
    skip_ws();
    if (pos_ < text_.size()) fail("trailing characters");
}

// Builds the tree recursively. depth counts nesting from the caller's starting level, so this
// limit matches the one in begin_object.
Value Reader::parse_value(int depth) {
    if (depth > kMaxDepth) fail("recursion limit exceeded");
    // What each value takes at least: the heap blocks of a text, an object or an array, and
    // the places of an array's elements and an object's members (a value's own place is its
    // holder's to count).
    switch (peek()) {
        case Kind::Null: read_null(); return Value(nullptr);
        case Kind::Bool: return Value(read_bool());
        case Kind::String: {
            std::string text = parse_string_raw();
            DecodeAllowance::charge(sizeof(std::string) + text_bytes(text));
            return Value(std::move(text));
        }
        case Kind::Number: {
            std::string number;
            bool is_integer;
            parse_number(number, is_integer);
            const char* b = number.data();
            const char* e = b + number.size();
            // Integers try int64 first, then uint64, so 2^63 is stored unsigned and -1 signed;
            // fractions, exponents and integers beyond both types become double.
            if (is_integer) {
                std::int64_t v;
                if (auto [p, ec] = std::from_chars(b, e, v); ec == std::errc() && p == e) return Value(v);
                std::uint64_t u;
                if (auto [p, ec] = std::from_chars(b, e, u); ec == std::errc() && p == e) return Value(u);
            }
            double d = 0;
            std::from_chars(b, e, d);
            return Value(d);
        }
        case Kind::Object: {
            Value out = Value::object();
            auto& entries = out.get_ref<Value::object_t&>();
            entries.reserve(4);  // the service's value objects hold two to four keys
            DecodeAllowance::charge(sizeof entries + 4 * sizeof(Value::object_t::value_type));
            begin_object();
            std::string key;
            KeyIndex index;
            while (next_key(key)) {
                // The first four members fit the reserved places already charged, and each later
                // member charges one more place. Every key also charges its heap bytes before its
                // value is parsed. A 6-key object therefore charges the 4 reserved places plus 2.
                DecodeAllowance::charge(text_bytes(key) + (entries.size() < 4 ? 0 : sizeof(Value::object_t::value_type)));
                Value item = parse_value(depth + 1);
                // A repeated key keeps its first place; the last value wins.
                if (auto place = index.find(entries, key)) {
                    // For {"a":1,"b":2,"a":3} the result is a:3 followed by b:2.
                    entries.begin()[*place].second = std::move(item);
                } else {
                    index.add(entries, key);
                    entries.emplace_back(std::move(key), std::move(item));
                }
            }
            return out;
        }
        case Kind::Array: {
            Value out = Value::array();
            DecodeAllowance::charge(sizeof(Value::array_t));
            begin_array();
            while (next_element()) {
                // Each element's place is charged before the element is parsed; the element's own
                // contents are charged inside the recursive call.
                DecodeAllowance::charge(sizeof(Value));
                out.push_back(parse_value(depth + 1));
            }
            return out;
        }
    }
    return Value();
}

// Installs this allowance as the current one and remembers the one it replaced. Allowances
// therefore nest and must be destroyed in reverse order of creation.
DecodeAllowance::DecodeAllowance(std::uint64_t bytes) : outer_(current_), left_(bytes) { current_ = this; }

DecodeAllowance::~DecodeAllowance() { current_ = outer_; }

// Fails without changing the counts when bytes exceed what is left, and an exact fit is allowed.
// For example, with 100 left, taking 100 leaves 0 and the next byte throws AllowanceExceeded.
void DecodeAllowance::take(std::uint64_t bytes) {
    if (bytes > left_) throw AllowanceExceeded();
    left_ -= bytes;
    used_ += bytes;
}

// Starts the depth at the number of open containers, so a value read from inside an object or
// array keeps the same overall nesting limit.
Value Reader::read_value() { return parse_value(static_cast<int>(first_.size())); }

// Walks a value like parse_value, with the same syntax checks and depth limit, but keeps nothing
// and charges no allowance.
void Reader::skip(int depth) {
    if (depth > kMaxDepth) fail("recursion limit exceeded");
    switch (peek()) {
        case Kind::Null: read_null(); return;
        case Kind::Bool: read_bool(); return;
        case Kind::String: parse_string_raw(); return;
        case Kind::Number: {
            std::string number;
            bool is_integer;
            parse_number(number, is_integer);
            return;
        }
        case Kind::Object: {
            begin_object();
            std::string key;
            while (next_key(key)) skip(depth + 1);
            return;
        }
        case Kind::Array: {
            begin_array();
            while (next_element()) skip(depth + 1);
            return;
        }
    }
}

void Reader::skip_value() { skip(static_cast<int>(first_.size())); }

// Returns the exact source text of the next value. peek skips leading whitespace first, so for "
// [1, 2]" the result is "[1, 2]". The view points into the reader's text and lives only as long as
// that text.
std::string_view Reader::read_raw() {
    (void)peek();
    const std::size_t start = pos_;
    skip_value();
    return text_.substr(start, pos_ - start);
}

// Stores the compact single-line text of the value.
RawValue RawValue::from_value(const Value& value) { return RawValue(compact(value)); }

Value RawValue::parse() const {
    // Read with our own reader: it repairs invalid UTF-8 the way the text was first read.
    Reader reader(text_, false);
    Value v = reader.read_value();
    // The text must hold exactly one value and nothing after it.
    reader.finish();
    return v;
}

// Uses a two-space indent and adds a trailing newline. Non-ASCII text is written as UTF-8, and
// invalid UTF-8 is replaced instead of throwing.
std::string pretty(const Value& value) {
    return value.dump(2, ' ', false, Value::error_handler_t::replace) + "\n";
}

// An indent of -1 writes everything on one line with no added spaces.
std::string compact(const Value& value) { return value.dump(-1, ' ', false, Value::error_handler_t::replace); }

}  // namespace youtrack_client::json
