/*
 * Checks how the model records read from JSON and write back. A table of cases decodes each input
 * into one record type, re-encodes the result compactly and compares it with the expected text or
 * with an error prefix. Separate tests cover reading from an already parsed Value, repair of bad
 * UTF-8 and decoding of escapes, deep nesting, repeated keys in objects of different sizes, and
 * escaping in pretty output.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "youtrack_client/models.hpp"

namespace json = youtrack_client::json;
namespace models = youtrack_client::models;

namespace {

// Reads `input` as T and writes it back compactly; a failed read yields "ERR: <message>".
template <class T>
std::string round_trip(const std::string& input) {
    // Only JsonError is turned into "ERR: " text; any other exception escapes round_trip and fails
    // the test.
    try {
        return json::compact(json::to_value(json::decode<T>(input)));
    } catch (const json::JsonError& e) {
        return std::string("ERR: ") + e.what();
    }
}

// One table row. Its name becomes the test-name suffix through the generator at the end of the
// instantiation, so it must be unique and use only letters, digits and underscores.
struct Case {
    const char* name;
    std::function<std::string(const std::string&)> reader;
    std::string input;
    std::string expected;  // compact JSON written back, or "ERR: " and a prefix of the message
};

class RecordReadWrite : public ::testing::TestWithParam<Case> {};

TEST_P(RecordReadWrite, ReadsAndWritesBack) {
    const Case& c = GetParam();
    const std::string got = c.reader(c.input);
    if (c.expected.starts_with("ERR: ")) {
        EXPECT_TRUE(got.starts_with(c.expected)) << "input: " << c.input << "\n got: " << got;
    } else {
        EXPECT_EQ(got, c.expected) << "input: " << c.input;
    }
}

// Each alias is one round_trip instantiation, stored in Case::reader. `issues` reads a whole
// array, so a single bad element fails the entire list.
const auto issue = round_trip<models::Issue>;
const auto sprint = round_trip<models::Sprint>;
const auto custom_field = round_trip<models::CustomField>;
const auto user = round_trip<models::User>;
const auto author = round_trip<models::Author>;
const auto project = round_trip<models::Project>;
const auto bundle_value = round_trip<models::BundleValue>;
const auto comment = round_trip<models::IssueComment>;
const auto work_item = round_trip<models::WorkItem>;
const auto work_item_full = round_trip<models::WorkItemFull>;
const auto link_type = round_trip<models::IssueLinkType>;
const auto link = round_trip<models::IssueLink>;
const auto issues = round_trip<std::vector<models::Issue>>;

// Written key order is fixed whatever the input order, and optional keys such as resolved and
// sprints are written only when present. An array input is read by position: ["P-9"] fills
// idReadable, while an empty or too-short array fails with "with 6 elements", and a longer one
// fails with trailing characters. Null text fields read as empty, but null sequences and null
// booleans fail. Unknown keys, including "Summary" and "Login" with a capital letter, are skipped.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordReadWrite,
    ::testing::Values(
        // Issue: defaults, required key, null rules, skipped keys, key order on write.
        Case{"issue_minimal", issue, R"({"idReadable":"P-1"})",
             R"({"idReadable":"P-1","summary":"","description":"","customFields":[]})"},
        Case{"issue_missing_id", issue, R"({"summary":"x"})", "ERR: missing field `idReadable` at line 1 column 15"},
        Case{"issue_duplicate_id", issue, R"({"idReadable":"A","idReadable":"B"})",
             "ERR: duplicate field `idReadable`"},
        Case{"issue_null_texts", issue, R"({"idReadable":"P-1","summary":null,"description":null,"resolved":null})",
             R"({"idReadable":"P-1","summary":"","description":"","customFields":[]})"},
        Case{"issue_null_custom_fields", issue, R"({"idReadable":"P-1","customFields":null})",
             "ERR: invalid type: null, expected a sequence"},
        Case{"issue_null_sprints", issue, R"({"idReadable":"P-1","sprints":null})",
             "ERR: invalid type: null, expected a sequence"},
        Case{"issue_skips_unknown", issue,
             R"({"$type":"Issue","x":[1,{"a":[null]}],"idReadable":"P-1","y":{"z":"w"},"Summary":"caps"})",
             R"({"idReadable":"P-1","summary":"","description":"","customFields":[]})"},
        Case{"issue_full_order", issue,
             R"({"sprints":[{"id":"1","name":"S"}],"customFields":[],"resolved":5,"idReadable":"P-1"})",
             R"({"idReadable":"P-1","summary":"","description":"","resolved":5,"customFields":[],"sprints":[{"id":"1","name":"S","isCurrent":false,"start":null,"finish":null,"archived":false}]})"},
        Case{"issue_array_form", issue, R"(["P-9"])",
             R"({"idReadable":"P-9","summary":"","description":"","customFields":[]})"},
        Case{"issue_empty_array", issue, "[]", "ERR: invalid length 0, expected struct Issue with 6 elements"},
        Case{"issue_string", issue, R"("P-1")", "ERR: invalid type: string \"P-1\", expected struct Issue"},
        Case{"issue_wrong_kind", issue, R"({"idReadable":7})", "ERR: invalid type: integer `7`, expected a string"},
        Case{"issue_fraction", issue, R"({"idReadable":"P","resolved":1.5})",
             "ERR: invalid type: floating point `1.5`, expected i64"},
        Case{"issue_truncated", issue, R"({"idReadable":"P-1","summ)", "ERR: EOF while parsing a string"},
        Case{"issue_trailing", issue, R"({"idReadable":"P-1"} x)", "ERR: trailing characters"},
        Case{"issue_list_second_bad", issues, R"([{"idReadable":"A"},{"summary":"b"}])",
             "ERR: missing field `idReadable`"},
        // Sprint.
        Case{"sprint_empty", sprint, "{}", "ERR: missing field `id`"},
        Case{"sprint_only_id", sprint, R"({"id":"1"})", "ERR: missing field `name`"},
        Case{"sprint_defaults", sprint, R"({"id":"1","name":"S1"})",
             R"({"id":"1","name":"S1","isCurrent":false,"start":null,"finish":null,"archived":false})"},
        Case{"sprint_null_current", sprint, R"({"id":"1","name":"S","isCurrent":null})",
             "ERR: invalid type: null, expected a boolean"},
        Case{"sprint_short_array", sprint, R"(["1"])", "ERR: invalid length 1, expected struct Sprint with 6 elements"},
        // CustomField: raw values kept as read, key order included.
        Case{"custom_field_no_value", custom_field, R"({"name":"State"})", R"({"name":"State","value":null})"},
        Case{"custom_field_raw_order", custom_field,
             R"({"name":"State","value":{"presentation":"p","name":"n","$type":"StateBundleElement"}})",
             R"({"name":"State","value":{"presentation":"p","name":"n","$type":"StateBundleElement"}})"},
        // User, Author, Project, BundleValue.
        Case{"user_empty", user, "{}", R"({"id":"","login":"","fullName":"","email":"","banned":false})"},
        Case{"user_null_email", user, R"({"email":null,"login":"a"})",
             R"({"id":"","login":"a","fullName":"","email":"","banned":false})"},
        Case{"user_null_banned", user, R"({"banned":null})", "ERR: invalid type: null, expected a boolean"},
        Case{"user_numeric_id", user, R"({"id":5})", "ERR: invalid type: integer `5`, expected a string"},
        Case{"user_capital_key", user, R"({"Login":"x"})", R"({"id":"","login":"","fullName":"","email":"","banned":false})"},
        Case{"user_array", user, R"(["1","jdoe"])", R"({"id":"1","login":"jdoe","fullName":"","email":"","banned":false})"},
        Case{"user_long_array", user, R"(["1","2","3","4",false,"6"])", "ERR: trailing characters"},
        Case{"author_nulls", author, R"({"login":null,"fullName":null})", R"({"login":"","fullName":""})"},
        Case{"project_no_leader", project, R"({"id":"0-1","shortName":"P","leader":null})",
             R"({"id":"0-1","shortName":"P","name":"","description":"","archived":false,"leader":null})"},
        Case{"project_missing_both", project, R"({})", "ERR: missing field `id`"},
        Case{"project_missing_short", project, R"({"id":"0-1"})", "ERR: missing field `shortName`"},
        Case{"project_null_id", project, R"({"id":null,"shortName":"P"})", "ERR: invalid type: null, expected a string"},
        Case{"project_empty_leader", project, R"({"id":"0-1","shortName":"P","leader":{}})",
             R"({"id":"0-1","shortName":"P","name":"","description":"","archived":false,"leader":{"id":"","login":"","fullName":"","email":"","banned":false}})"},
        Case{"project_leader_banned_null", project, R"({"id":"0-1","shortName":"P","leader":{"banned":null}})",
             "ERR: invalid type: null, expected a boolean"},
        Case{"bundle_value", bundle_value, R"({"name":"Done","isResolved":true})",
             R"({"name":"Done","description":"","isResolved":true})"},
        // Comments, work items, links.
        Case{"comment_minimal", comment, R"({"id":"4-1"})",
             R"({"id":"4-1","created":null,"updated":null,"text":"","author":{"login":"","fullName":""}})"},
        Case{"comment_null_text", comment, R"({"id":"4-1","text":null})",
             R"({"id":"4-1","created":null,"updated":null,"text":"","author":{"login":"","fullName":""}})"},
        Case{"comment_no_id", comment, R"({"text":"x"})", "ERR: missing field `id`"},
        Case{"work_item_empty", work_item, "{}",
             R"({"date":0,"duration":{"minutes":0,"presentation":""},"author":{"login":"","fullName":""},"text":""})"},
        // A deleted author or a missing description comes back as null: read as empty.
        Case{"work_item_nulls", work_item, R"({"text":null,"author":null,"duration":{"minutes":30}})",
             R"({"date":0,"duration":{"minutes":30,"presentation":""},"author":{"login":"","fullName":""},"text":""})"},
        Case{"work_item_full_nulls", work_item_full, R"({"id":"w","text":null,"author":null})",
             R"({"id":"w","date":0,"duration":{"minutes":0,"presentation":""},"author":{"login":"","fullName":""},"text":""})"},
        Case{"link_type_nulls", link_type, R"({"name":null,"directed":null})", R"({"name":"","directed":false})"},
        Case{"link_type_empty_localized", link_type, R"({"name":"Relates","localizedName":""})",
             R"({"name":"Relates","localizedName":"","directed":false})"},
        Case{"link_type_directed_string", link_type, R"({"directed":"yes"})",
             "ERR: invalid type: string \"yes\", expected a boolean"},
        Case{"link_without_type", link, R"({"issues":[]})",
             R"({"linkType":{"name":"","directed":false},"issues":[]})"},
        Case{"link_null_issues", link, R"({"issues":null})", "ERR: invalid type: null, expected a sequence"},
        Case{"link_issue_without_id", link, R"({"issues":[{"summary":"x"}]})", "ERR: missing field `idReadable`"}),
    [](const ::testing::TestParamInfo<Case>& param_info) { return param_info.param.name; });

// Decoding from an already parsed Value has no source text to point into, so the message carries
// no "at line … column …" suffix.
TEST(JsonReader, ValueReadsReportNoPosition) {
    json::Value v = json::Value::parse(R"({"summary":"x"})");
    try {
        (void)json::from_value<models::Issue>(v);
        FAIL() << "expected a failure";
    } catch (const json::JsonError& e) {
        EXPECT_STREQ(e.what(), "missing field `idReadable`");
    }
    auto bundle = json::from_value<models::BundleValue>(json::Value::parse(R"({"name":"Open","isResolved":false})"));
    EXPECT_EQ(bundle.name, "Open");
}

// Each of the two invalid bytes and the unpaired high surrogate becomes the replacement character
// (EF BF BD). The escaped surrogate pair is combined into one four-byte UTF-8 sequence.
TEST(JsonReader, RepairsInvalidUtf8AndDecodesEscapes) {
    const std::string body = std::string(R"({"idReadable":"P-1","summary":"a)") + "\xff\xfe" + R"(b\u00e9\ud83d\ude00\ud800"})";
    auto i = json::decode<models::Issue>(body);
    EXPECT_EQ(i.summary, "a\xEF\xBF\xBD\xEF\xBF\xBD" "b\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

// 100000 arrays nested under an unknown key must end in a JsonError; a reader that recursed with
// no depth limit could overflow the stack instead.
TEST(JsonReader, DeepNestingFailsInsteadOfOverflowing) {
    std::string deep = R"({"idReadable":"P","x":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_THROW((void)json::decode<models::Issue>(deep), json::JsonError);
}

TEST(JsonReader, RepeatedKeysKeepTheirFirstPlaceAndTheLastValueInObjectsOfAnySize) {
    // Small objects are scanned, large ones indexed; both must agree.
    for (int keys : {3, 16, 17, 5000}) {
        std::string text = "{";
        for (int i = 0; i < keys; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        text += "\"k0\":\"again\",\"k" + std::to_string(keys - 1) + "\":\"last\",\"new\":true}";
        json::Reader reader(text);
        const json::Value v = reader.read_value();
        ASSERT_EQ(v.size(), static_cast<std::size_t>(keys) + 1) << keys;
        auto it = v.begin();
        EXPECT_EQ(it.key(), "k0");
        EXPECT_EQ(*it, "again");
        EXPECT_EQ(v.at("k1"), keys > 2 ? json::Value(1) : json::Value("last"));
        EXPECT_EQ(v.at("k" + std::to_string(keys - 1)), "last");
        // `--v.end()` is the final entry, which shows that the one genuinely new key lands after
        // all the original ones.
        EXPECT_EQ((--v.end()).key(), "new");
    }
    // The raw custom-field value of a record reads back the same way.
    const auto field = json::decode<models::CustomField>(R"({"name":"F","value":{"a":1,"a":2}})");
    // The raw custom-field value is kept as text; when parsed, only the last of its duplicate "a"
    // entries (2) remains.
    EXPECT_EQ(field.value.parse(), json::Value::parse(R"({"a":2})"));
}

// Pretty output indents by two spaces and ends with a newline. Only the quote and the tab are
// escaped; '/' and the non-ASCII letter are written as they are. resolved and sprints are left out
// while unset.
TEST(JsonWriter, PrettyOutputEscapesOnlyWhatJsonNeeds) {
    models::Issue i;
    i.id_readable = "P-1";
    i.summary = "quote \" slash / tab \t é";
    EXPECT_EQ(json::pretty(json::to_value(i)),
              "{\n  \"idReadable\": \"P-1\",\n  \"summary\": \"quote \\\" slash / tab \\t é\",\n"
              "  \"description\": \"\",\n  \"customFields\": []\n}\n");
}

}  // namespace
