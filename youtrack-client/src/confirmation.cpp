/*
 * Decides whether a server's answer to a change confirms it. why_unconfirmed first reads the
 * top-level names of the URL's `fields` parameter with asked_fields. It then runs AnswerScan over
 * the body as a SAX parser, which records the answer's shape and, for each record, its error keys,
 * its string ids and whether it holds an asked field. Checks then run in order: an empty body, a
 * body that is not JSON, a top-level error object, the shape, each record's error, ids and fields,
 * and last the record's id against the one changed. When the answer names another record, the
 * result carries that record's ids, which is_database_id and same_record let a caller compare.
 */
#include "confirmation.hpp"

#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "youtrack_client/text.hpp"

namespace youtrack_client::client {
namespace {

// The top-level names of the URL's `fields` parameter, in the order asked
// ("date,duration(minutes),author(login)" asks for date, duration and author).
std::vector<std::string_view> asked_fields(std::string_view url) {
    std::vector<std::string_view> names;
    const auto query = url.find('?');
    // Without a query string nothing was asked for, and the empty list leaves every field check
    // unused.
    if (query == std::string_view::npos) return names;
    std::string_view rest = url.substr(query + 1);
    rest = rest.substr(0, rest.find('#'));
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string_view param = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        // Every `fields=` parameter adds its names in turn; one spelled any other way, such as
        // with a prefix, is skipped.
        if (!param.starts_with("fields=")) continue;
        const std::string_view fields = param.substr(7);
        int depth = 0;
        std::size_t start = 0;
        const auto take = [&](std::size_t end) {
            const std::string_view name = fields.substr(start, end - start);
            if (!name.empty()) names.push_back(name);
        };
        // The loop runs one place past the end and acts as if a comma stood there, so the last
        // name is taken. For "a(b),c", the '(' takes "a", the ')' moves start onto the comma, that
        // comma takes an empty name that is dropped, and the end takes "c".
        for (std::size_t i = 0; i <= fields.size(); ++i) {
            const char c = i < fields.size() ? fields[i] : ',';
            if (c == '(') {
                if (depth++ == 0) take(i);
            } else if (c == ')') {
                // A stray ')' leaves the depth at zero instead of going below it.
                if (depth > 0) --depth;
                start = i + 1;
            } else if (c == ',' && depth == 0) {
                take(i);
                start = i + 1;
            }
        }
    }
    return names;
}

// The few values of an answer that tell whether it confirms a change, read as the JSON goes
// by: the shape of the answer, and for each record (the object, or each entry of a list)
// whether it is an error and the ids it carries.
class AnswerScan final : public nlohmann::json_sax<nlohmann::json> {
public:
    enum class Shape { Nothing, Object, List, Other };
    struct Record {
        bool object = false;
        bool error = false;
        bool carries_asked = false;  // holds one of the top-level names that `fields` asks for
        std::optional<std::string> error_text, error_description, id, id_readable;
    };

    explicit AnswerScan(const std::vector<std::string_view>& asked) : asked_(asked) {}

    Shape shape = Shape::Nothing;
    const char* other = "";  // what the answer is, when it is neither an object nor a list
    std::vector<Record> records;

    // Every value passes through scalar with its kind. Only strings bring their text, so an id
    // given as a number is never kept and later counts as missing.
    bool null() override { return scalar("null", nullptr); }
    bool boolean(bool) override { return scalar("boolean", nullptr); }
    bool number_integer(number_integer_t) override { return scalar("number", nullptr); }
    bool number_unsigned(number_unsigned_t) override { return scalar("number", nullptr); }
    bool number_float(number_float_t, const string_t&) override { return scalar("number", nullptr); }
    bool string(string_t& value) override { return scalar("string", &value); }
    bool binary(binary_t&) override { return scalar("binary value", nullptr); }

    // The keys of a top-level object are read at depth 1. In a list, each object entry is a record
    // whose keys come at depth 2. Objects nested deeper are not records.
    bool start_object(std::size_t) override {
        if (depth_ == 0) {
            shape = Shape::Object;
            begin_record(true, 1);
        } else if (shape == Shape::List && depth_ == 1) {
            begin_record(true, 2);
        }
        ++depth_;
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_ == 0) shape = Shape::List;
        else if (shape == Shape::List && depth_ == 1) begin_record(false, 2);
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool key(string_t& name) override {
        // Only keys at the record's own depth count. The name is kept so that the scalar after it
        // knows which value it is.
        if (depth_ == record_depth_) {
            key_ = name;
            Record& record = records.back();
            // The key alone marks an error, whatever its value is.
            if (name == "error" || name == "error_description") record.error = true;
            for (const std::string_view field : asked_) record.carries_asked = record.carries_asked || name == field;
        }
        return true;
    }
    // Returning false makes sax_parse fail, which why_unconfirmed reports as an answer that is not
    // JSON.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    void begin_record(bool object, int depth) {
        records.push_back(Record{object});
        // Clearing the key stops a value of the last record from being filed under the new one.
        record_depth_ = object ? depth : -1;
        key_.clear();
    }

    bool scalar(const char* kind, std::string* text) {
        // A bare value as the whole answer: its kind names it in the failure message.
        if (depth_ == 0) {
            shape = Shape::Other;
            other = kind;
        } else if (shape == Shape::List && depth_ == 1) {
            begin_record(false, 2);
        } else if (depth_ == record_depth_ && text != nullptr) {
            Record& record = records.back();
            if (key_ == "id") record.id = std::move(*text);
            else if (key_ == "idReadable") record.id_readable = std::move(*text);
            else if (key_ == "error") record.error_text = std::move(*text);
            else if (key_ == "error_description") record.error_description = std::move(*text);
        }
        return true;
    }

    const std::vector<std::string_view>& asked_;
    int depth_ = 0;
    int record_depth_ = -1;  // the depth of the keys of the record being read
    std::string key_;
};

// A non-empty description wins over a non-empty error text.
std::string error_text(const AnswerScan::Record& record) {
    if (record.error_description && !record.error_description->empty()) return *record.error_description;
    if (record.error_text && !record.error_text->empty()) return *record.error_text;
    return "without a description";
}

}  // namespace

bool is_database_id(std::string_view id) {
    const auto dash = id.find('-');
    // One dash, not first and not last, and only digits around it: "2-15" passes, while "PRJ-15",
    // "2-" and "1-2-3" fail.
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == id.size()) return false;
    for (std::size_t i = 0; i < id.size(); ++i)
        if (i != dash && (id[i] < '0' || id[i] > '9')) return false;
    return true;
}

bool same_record(const Unconfirmed::Named& a, const Unconfirmed::Named& b) {
    // Readable ids are compared ignoring case first. Otherwise both sides must carry a database
    // id, and those must match exactly.
    if (a.id_readable && b.id_readable && equal_ignoring_ascii_case(*a.id_readable, *b.id_readable)) return true;
    return a.id && b.id && *a.id == *b.id;
}

std::optional<Unconfirmed> why_unconfirmed(std::string_view url, std::string_view body, const ExpectedAnswer& expected) {
    const auto fail = [](std::string reason) { return Unconfirmed{std::move(reason), std::nullopt}; };
    const std::vector<std::string_view> asked = asked_fields(url);
    std::vector<std::string_view> ids;
    for (const std::string_view name : asked)
        if (name == "id" || name == "idReadable") ids.push_back(name);
    // A blank body confirms only when an empty answer is allowed and no fields were asked for. The
    // message tells whether the ids or only other fields were wanted.
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        if (expected.may_be_empty && asked.empty()) return std::nullopt;
        return fail(ids.empty() ? (asked.empty() ? "an empty answer" : "an empty answer where fields were asked for")
                                : "an empty answer where the record was asked for");
    }
    AnswerScan scan(asked);
    if (!nlohmann::json::sax_parse(body, &scan)) return fail("an answer that is not JSON");
    // An error says more than a shape that is not the one expected.
    if (scan.shape == AnswerScan::Shape::Object && scan.records.front().error)
        return fail(fmt::format("an error object: {}", error_text(scan.records.front())));
    const char* wanted = expected.list ? "a list" : "an object";
    switch (scan.shape) {
        case AnswerScan::Shape::Object:
            if (expected.list) return fail(fmt::format("a JSON object where {} was expected", wanted));
            break;
        case AnswerScan::Shape::List:
            if (!expected.list) return fail(fmt::format("a JSON list where {} was expected", wanted));
            // A list with no entries shows no new record, so it cannot confirm.
            if (scan.records.empty()) return fail("an empty list where the new records were expected");
            break;
        case AnswerScan::Shape::Other:
        case AnswerScan::Shape::Nothing: return fail(fmt::format("a JSON {} where {} was expected", scan.other, wanted));
    }
    for (const auto& record : scan.records) {
        if (!record.object) return fail("a list with an entry that is not an object");
        if (record.error) return fail(fmt::format("an error object: {}", error_text(record)));
        for (const std::string_view name : ids) {
            const auto& value = name == "id" ? record.id : record.id_readable;
            // An id of blanks names nothing.
            if (!value || trim_unicode(*value).empty()) return fail(fmt::format("the answer has no {}", name));
        }
        // A record with only unasked keys does not count as the requested answer.
        if (!asked.empty() && !record.carries_asked) return fail("the answer carries none of the fields asked for");
        // Without an expected id there is nothing to compare, and the record passes.
        if (expected.record.empty()) continue;
        // A database id names the record whatever its readable id is; compared where the answer
        // carries one of the ids that can hold it.
        bool comparable = false, same = false;
        // A database id is compared exactly. Expected "2-15" against an answered id "2-16" is
        // comparable but not the same, so it fails and carries the answered ids.
        if (record.id) {
            comparable = true;
            same = same || *record.id == expected.record;
        }
        // A readable id is compared only when the expected id is not a database id. Then "prj-7"
        // matches "PRJ-7".
        if (record.id_readable && !is_database_id(expected.record)) {
            comparable = true;
            same = same || equal_ignoring_ascii_case(*record.id_readable, expected.record);
        }
        if (comparable && !same) {
            // The readable id, if present, is the one named in the message.
            const std::string& named = record.id_readable ? *record.id_readable : *record.id;
            return Unconfirmed{fmt::format("it names {}, not {}", named, expected.record),
                               Unconfirmed::Named{record.id, record.id_readable}};
        }
        // A record changed by its database id and answered by its readable id alone: nothing
        // here shows that the two name one record (a change that does not ask for `id` gets none).
        if (!comparable && record.id_readable && is_database_id(expected.record)) {
            return Unconfirmed{fmt::format("it names {} without an id to compare with {}", *record.id_readable,
                                           expected.record),
                               Unconfirmed::Named{std::nullopt, record.id_readable}};
        }
    }
    // Every record passed every check, so the answer confirms the change.
    return std::nullopt;
}

}  // namespace youtrack_client::client
