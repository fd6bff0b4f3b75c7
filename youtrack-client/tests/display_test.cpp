/*
 * Tests the pure display and query helpers directly, with no server: author names, JSON value and
 * custom-field presentation, epoch-millisecond formatting, YYYY-MM-DD parsing, duration text, tail
 * slicing and search-query building. Each test pairs inputs with exact expected text, and table
 * loops stream the input after a failed check so the failing case is named. Refusals are checked
 * too, as a thrown Error with an exact message or a QueryError alternative in the returned
 * variant.
 */
#include <gtest/gtest.h>

#include "youtrack_client/error.hpp"
#include "youtrack_client/output.hpp"
#include "youtrack_client/query.hpp"

using youtrack_client::json::Value;
namespace output = youtrack_client::output;
namespace models = youtrack_client::models;

TEST(AuthorName, FallsBackFromFullNameToLoginToUnknown) {
    // The pair is login then full name; only an empty string counts as missing, so a full name of
    // one space is kept.
    EXPECT_EQ(output::author_name({"", ""}), "unknown");
    EXPECT_EQ(output::author_name({"jdoe", ""}), "jdoe");
    EXPECT_EQ(output::author_name({"jdoe", " "}), " ");
    EXPECT_EQ(output::author_name({"jdoe", "Jane Doe"}), "Jane Doe");
}

TEST(Presentation, TableOfValueKinds) {
    // A non-empty presentation wins, else a string name (even an empty one), else the value's own
    // JSON text, which is what objects without a name, a numeric name, and any array give back.
    const std::pair<const char*, const char*> cases[] = {
        {"null", ""},
        {"\"Open\"", "Open"},
        {"3", "3"},
        {"true", "true"},
        {R"({"presentation":"1h 30m","name":"x"})", "1h 30m"},
        {R"({"presentation":"","name":""})", ""},
        {R"({"presentation":"","name":"Major"})", "Major"},
        {R"({"presentation":"","id":"5"})", R"({"presentation":"","id":"5"})"},
        {R"({"name":7})", R"({"name":7})"},
        {R"([{"name":"a"}])", R"([{"name":"a"}])"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(output::presentation(Value::parse(in)), want) << in;
}

TEST(CustomFieldPresentation, UsersStatesAndWantedOrder) {
    auto cf = [](const char* name, const char* value) { return models::CustomField{name, youtrack_client::json::RawValue::from_text(value)}; };
    // Only objects with a non-empty fullName count; login-only entries, bare strings and null are
    // skipped.
    EXPECT_EQ(output::extract_assignee_names(
                  Value::parse(R"([{"fullName":"A"},{"login":"b"},"s",null,{"fullName":""},{"fullName":"C"}])")),
              (std::vector<std::string>{"A", "C"}));
    // A single Assignee object with an empty fullName falls back to its raw JSON, not its login;
    // an Assignee array is joined with a comma and space, while other arrays stay raw.
    EXPECT_EQ(output::custom_field_value_presentation(cf("Assignee", R"({"login":"j","fullName":""})")),
              R"({"login":"j","fullName":""})");
    EXPECT_EQ(output::custom_field_value_presentation(cf("Assignee", R"([{"fullName":"A"},{"fullName":"B"}])")), "A, B");
    EXPECT_EQ(output::custom_field_value_presentation(cf("Tags", R"([{"name":"x"}])")), R"([{"name":"x"}])");
    const std::vector<models::CustomField> fields{cf("State", R"({"name":"Open"})"), cf("Priority", R"({"name":"Major"})")};
    // Wanted names are tried in their own order, not the fields' order, so Priority wins; no match
    // or no fields gives an empty string.
    EXPECT_EQ(output::custom_field_presentation(fields, {"Priority", "State"}), "Major");
    EXPECT_EQ(output::custom_field_presentation(fields, {"Missing"}), "");
    EXPECT_EQ(output::custom_field_presentation({}, {"State"}), "");
}

TEST(FormatMillis, RangeAndTruncation) {
    // Zero and negatives count as unknown; seconds are dropped, so 59,999 ms is still 00:00 UTC,
    // and the range ends at the last millisecond of 9999-12-31.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "unknown-date"},
        {-1, "unknown-date"},
        {1, "1970-01-01 00:00"},
        {59'999, "1970-01-01 00:00"},
        {1'700'000'000'000, "2023-11-14 22:13"},
        {253'402'300'799'999, "9999-12-31 23:59"},
        {253'402'300'800'000, "unknown-date"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(output::format_millis(in), want) << in;
}

TEST(ParseYmd, ValidDatesAndRefusals) {
    EXPECT_EQ(output::parse_ymd_to_ms_utc("1970-01-01"), 0);
    EXPECT_EQ(output::parse_ymd_to_ms_utc("1970-01-02"), 86'400'000);
    EXPECT_EQ(output::parse_ymd_to_ms_utc("1969-12-31"), -86'400'000);
    // Midnight UTC: 2024-02-29 is day 19,782 after the epoch, times 86,400,000 ms.
    EXPECT_EQ(output::parse_ymd_to_ms_utc("2024-02-29"), 1'709'164'800'000);
    // Refused: single-digit fields, surrounding spaces, a time part, a sign, impossible days such
    // as 2023-02-29 or April 31, month 13, and the empty string.
    for (const char* bad : {"2024-3-5", "2024-03-05 ", " 2024-03-05", "2023-02-29", "2024-04-31", "", "2024-13-01",
                            "2024-03-05T00:00", "+024-03-05"}) {
        try {
            (void)output::parse_ymd_to_ms_utc(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const youtrack_client::Error& e) {
            EXPECT_EQ(e.message(), std::string("expected YYYY-MM-DD, got `") + bad + "`");
        }
    }
}

TEST(HumanizeDuration, SixHourDays) {
    // Input is seconds and a day is six hours: 86,400 s is 4d, 90,000 s is 4d 1h; zero parts are
    // left out and a remainder under a minute is dropped.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {59, "0m"}, {60, "1m"}, {3'600, "1h"}, {3'660, "1h 1m"}, {21'600, "1d"}, {86'400, "4d"}, {90'000, "4d 1h"},
        {21'660, "1d 1m"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(youtrack_client::duration::humanize_duration(in), want) << in;
    EXPECT_EQ(youtrack_client::duration::humanize_duration(0), "0m");
    EXPECT_EQ(youtrack_client::duration::humanize_duration(0, 500'000'000), "0m");
}

TEST(Tail, KeepsTheLastItems) {
    const std::vector<int> seven{1, 2, 3, 4, 5, 6, 7};
    // The last n items keep their order; n above the size returns all, and zero returns none.
    EXPECT_EQ(output::tail(seven, 5), (std::vector<int>{3, 4, 5, 6, 7}));
    EXPECT_EQ(output::tail(std::vector<int>{1, 2, 3}, 5), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(output::tail(seven, 0).empty());
}

TEST(BuildQuery, TermsInOrder) {
    using youtrack_client::query::build_query;
    using opt = std::optional<std::string>;
    auto text = [](const auto& r) { return std::get<std::string>(r); };
    // Arguments are sprint, assignee, type, board and a flag that drops #Unresolved; a missing
    // assignee means for:me.
    EXPECT_EQ(text(build_query({}, {}, {}, {}, false)), "#Unresolved for:me");
    EXPECT_EQ(text(build_query({}, {}, {}, {}, true)), "for:me");
    EXPECT_EQ(text(build_query({}, opt("unassigned"), opt("Bug"), {}, true)), "assignee: unassigned Type: Bug");
    // A named assignee gets a space after for:, the board is trimmed, and the sprint goes in
    // braces after the board.
    EXPECT_EQ(text(build_query(opt("Sprint 5"), opt("jdoe"), {}, opt("  Main  "), false)),
              "#Unresolved for: jdoe Board Main: {Sprint 5}");
    // An empty type or sprint adds no term, and without a sprint the board is ignored; the
    // assignee is not trimmed, so a leading space survives.
    EXPECT_EQ(text(build_query({}, opt("me"), opt(""), {}, false)), "#Unresolved for:me");
    EXPECT_EQ(text(build_query({}, opt(" me"), {}, {}, false)), "#Unresolved for:  me");
    EXPECT_EQ(text(build_query(opt(""), {}, {}, opt("Main"), false)), "#Unresolved for:me");
    // A sprint with an absent, empty or blank board is a QueryError that points at config set
    // board.
    for (const opt& board : {opt(), opt(""), opt("   ")}) {
        auto r = build_query(opt("Sprint 5"), {}, {}, board, false);
        ASSERT_TRUE(std::holds_alternative<youtrack_client::query::QueryError>(r));
        EXPECT_NE(std::get<youtrack_client::query::QueryError>(r).message.find("config set board"), std::string::npos);
    }
    EXPECT_EQ(youtrack_client::query::build_apply_sprint_command("Main", "Sprint 5"), "Board {Main} {Sprint 5}");
}
