// The log filter (TOLVANE_LOG and -v), the line format, and the final error report.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "logging.hpp"
#include "report.hpp"
#include "support/portable.hpp"
#include "youtrack_client/error.hpp"

namespace {

using tolv::LogFilter;
using youtrack_client::log::Level;

// Two targets, one under the tolv prefix and one under youtrack_client, so that each case shows
// how a filter treats the program and the client library separately.
constexpr const char* kList = "tolv::commands::list";
constexpr const char* kApi = "youtrack_client::api";

// The most verbose level the filter shows for `target`, or nullopt when it shows nothing.
std::optional<Level> most_verbose(const LogFilter& filter, const char* target) {
    // Stays nullopt when no level passes the filter.
    std::optional<Level> shown;
    // The levels go from least to most verbose, so the last one enabled is kept. If Error, Warn
    // and Info pass, the result is Info.
    for (Level l : {Level::Error, Level::Warn, Level::Info, Level::Debug, Level::Trace})
        if (filter.enabled(l, target)) shown = l;
    return shown;
}

// One row of the table: the variable's value, the -v count, and the most verbose level expected
// for each of the two targets.
struct FilterCase {
    std::optional<std::string> env;
    unsigned verbose;
    std::optional<Level> tolv;    // for tolv::commands::list
    std::optional<Level> client;  // for youtrack_client::api
};

// Each row sets TOLVANE_LOG (nullopt means unset) and a -v count, then checks both targets.
// "WARN,tolv=DEBUG" shows that level names are read without regard to case: the list target takes
// Debug from the tolv directive, and the client target falls back to the bare Warn.
// "tolv::main=trace" leaves both targets silent, because neither starts with tolv::main and no
// bare level is given.
TEST(LogFilter, ChooseFromEnvironmentOrVerbosity) {
    const std::vector<FilterCase> cases = {
        // The -v table; the client library stays silent by default.
        {std::nullopt, 0, Level::Warn, std::nullopt},
        {std::nullopt, 1, Level::Info, std::nullopt},
        {std::nullopt, 2, Level::Debug, std::nullopt},
        {std::nullopt, 3, Level::Trace, std::nullopt},
        {std::nullopt, 4, Level::Trace, std::nullopt},
        {std::nullopt, 255, Level::Trace, std::nullopt},
        // A valid filter wins over -v.
        {"youtrack_client=warn", 3, std::nullopt, Level::Warn},
        {"tolv=error", 3, Level::Error, std::nullopt},
        {"info", 0, Level::Info, Level::Info},
        {" warn , youtrack_client::api = trace ", 0, Level::Warn, Level::Trace},
        {"trace,youtrack_client=off", 0, Level::Trace, std::nullopt},
        {"WARN,tolv=DEBUG", 0, Level::Debug, Level::Warn},
        {"youtrack_client", 0, std::nullopt, Level::Trace},  // a bare target shows everything of it
        // Target prefixes: the most specific directive decides.
        {"tolv=warn,tolv::commands=debug", 0, Level::Debug, std::nullopt},
        {"tolv::commands::list=error,tolv=trace", 0, Level::Error, std::nullopt},
        {"tolv::main=trace", 0, std::nullopt, std::nullopt},
        // Empty items are skipped; an empty filter is valid and shows nothing, whatever -v says.
        {"", 3, std::nullopt, std::nullopt},
        {",,", 3, std::nullopt, std::nullopt},
        {",tolv=info,", 0, Level::Info, std::nullopt},
        // A directive that does not parse: the -v count decides as if the variable were unset.
        {"tolv=loud", 2, Level::Debug, std::nullopt},
        {"=warn", 1, Level::Info, std::nullopt},
        {"tolv=info,youtrack_client=nope", 0, Level::Warn, std::nullopt},
        {"tolv==info", 0, Level::Warn, std::nullopt},
        {"tolv=\xff", 1, Level::Info, std::nullopt},
        {"\xff\xfe", 1, Level::Info, std::nullopt},
    };
    for (const auto& c : cases) {
        const LogFilter filter = LogFilter::choose(c.env, c.verbose);
        // Labels a failing row, for example "TOLVANE_LOG='info' -v x0".
        const std::string what = (c.env ? "TOLVANE_LOG='" + *c.env + "'" : std::string("unset")) + " -v x" +
                                 std::to_string(c.verbose);
        EXPECT_EQ(most_verbose(filter, kList), c.tolv) << what;
        EXPECT_EQ(most_verbose(filter, kApi), c.client) << what;
    }
}

TEST(LogFilter, ParseRejectsOnlyBrokenDirectives) {
    // parse yields something that tests false only when an item cannot be read. An empty string
    // therefore parses, which fits the empty-filter rows above.
    EXPECT_TRUE(LogFilter::parse(""));
    EXPECT_TRUE(LogFilter::parse("tolv=trace,youtrack_client::client=debug"));
    EXPECT_FALSE(LogFilter::parse("tolv=verbose"));
    EXPECT_FALSE(LogFilter::parse("=info"));
}

// A Warn event for the client target carrying two fields. At verbosity 0 this target is hidden,
// which the subscriber test relies on.
youtrack_client::log::Event warning() {
    return {Level::Warn,
            kApi,
            "could not fetch sprints for issue; continuing",
            {{"issue", "AB-9"}, {"error", "HTTP 404 from http://127.0.0.1:1/api/issues/AB-9/sprints: gone"}}};
}

TEST(LogLine, BodyCarriesLevelTargetMessageAndFields) {
    // The level is right-aligned in five columns (" WARN" against "DEBUG"), followed by the
    // target, a colon, the message and the fields as key=value. Values are not quoted, even when
    // they hold spaces.
    EXPECT_EQ(tolv::LineSubscriber::format_body(warning(), false),
              " WARN youtrack_client::api: could not fetch sprints for issue; continuing issue=AB-9 "
              "error=HTTP 404 from http://127.0.0.1:1/api/issues/AB-9/sprints: gone");
    youtrack_client::log::Event debug{Level::Debug, kList, "issue query", {{"query", "#Unresolved for:me"}}};
    EXPECT_EQ(tolv::LineSubscriber::format_body(debug, false), "DEBUG tolv::commands::list: issue query query=#Unresolved for:me");

    // With colour on, escape sequences are added. Removing every sequence of the form ESC [
    // digits/semicolons m must give back the plain body exactly.
    const std::string coloured = tolv::LineSubscriber::format_body(warning(), true);
    EXPECT_NE(coloured.find("\x1b["), std::string::npos);
    // Stripped of its escape sequences the coloured line says the same.
    EXPECT_EQ(std::regex_replace(coloured, std::regex("\x1b\\[[0-9;]*m"), ""),
              tolv::LineSubscriber::format_body(warning(), false));
}

// Restores TZ when the test ends.
struct TimeZone {
    // saved stays nullopt when TZ was unset, and the destructor hands that same optional back to
    // set_process_env.
    explicit TimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) saved = old;
        tolv::testing::set_process_env("TZ", tz);
    }
    ~TimeZone() { tolv::testing::set_process_env("TZ", saved); }
    std::optional<std::string> saved;
};

TEST(LogLine, OneLinePerEventWithAUtcTimeStamp) {
    // Far from UTC, so that a local-time stamp would show.
    TimeZone tz("XYZ-11");
    std::ostringstream out;
    // Verbosity 0 is the -v 0 row of the table: tolv targets at Warn and the client library
    // silent, hence the two checks that follow.
    tolv::LineSubscriber subscriber(LogFilter::for_verbosity(0), out, false);
    EXPECT_TRUE(subscriber.enabled(Level::Warn, "tolv::commands::list"));
    EXPECT_FALSE(subscriber.enabled(Level::Warn, kApi));
    subscriber.event(warning());
    // Taken after the event, so the stamp should fall only a little before this time.
    const std::time_t now = std::time(nullptr);

    std::smatch m;
    const std::string line = out.str();
    // regex_match must cover the whole output, so exactly one line ending in a newline was
    // written. Group 8 is the body, and the fraction of a second is optional.
    ASSERT_TRUE(std::regex_match(line, m, std::regex(R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(\.\d+)?Z (.*)\n)")))
        << line;
    EXPECT_EQ(m[8].str(), tolv::LineSubscriber::format_body(warning(), false));
    std::tm stamp{};
    // std::tm counts years from 1900 and months from 0, so the parsed fields are shifted to match.
    stamp.tm_year = std::stoi(m[1]) - 1900;
    stamp.tm_mon = std::stoi(m[2]) - 1;
    stamp.tm_mday = std::stoi(m[3]);
    stamp.tm_hour = std::stoi(m[4]);
    stamp.tm_min = std::stoi(m[5]);
    stamp.tm_sec = std::stoi(m[6]);
    const std::time_t logged = tolv::testing::utc_time(stamp);
    // Under XYZ-11, a local-time stamp would be 11 hours (39600 s) off, far beyond the 120 s
    // allowed here.
    EXPECT_LE(std::abs(static_cast<long long>(logged - now)), 120) << "stamp is not UTC: " << line;
}

// ---- final error report ----------------------------------------------------------------

std::exception_ptr chain(std::vector<std::string> messages) {
    // Walks the messages backwards, so each new Error wraps the one built before it. For {"a",
    // "b"} it first makes Error("b") with no cause, then Error("a") with that as its cause.
    std::exception_ptr error;
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        error = std::make_exception_ptr(youtrack_client::Error(*it, error));
    return error;
}

TEST(ErrorReport, CauseLayout) {
    // With no cause there is no "Caused by:" section at all.
    EXPECT_EQ(tolv::error_report(chain({"token is empty"})), "Error: token is empty\n");
    // A single cause is indented four spaces and left unnumbered.
    EXPECT_EQ(tolv::error_report(chain({"fetch issues", "HTTP 500 from http://h/api/issues: oops"})),
              "Error: fetch issues\n"
              "\n"
              "Caused by:\n"
              "    HTTP 500 from http://h/api/issues: oops\n");
    // With two or more causes, each is numbered from 0.
    EXPECT_EQ(tolv::error_report(chain({"load instance 'x' from /c/config-x.yml", "config file not found", "No such file"})),
              "Error: load instance 'x' from /c/config-x.yml\n"
              "\n"
              "Caused by:\n"
              "    0: config file not found\n"
              "    1: No such file\n");
}

TEST(ErrorReport, MultiLineCausesLineUpWithTheirText) {
    // Continuation lines start where the cause's text starts: column 4 when unnumbered, column 7
    // after "0: ".
    EXPECT_EQ(tolv::error_report(chain({"top", "first\nsecond"})),
              "Error: top\n\nCaused by:\n    first\n    second\n");
    EXPECT_EQ(tolv::error_report(chain({"top", "a\nb", "c"})),
              "Error: top\n\nCaused by:\n    0: a\n       b\n    1: c\n");
}

// Twelve causes give indexes 0 to 11. Right-aligned in five columns, "    9" and "   10" put every
// text at the same column.
TEST(ErrorReport, IndexesAreRightAlignedInFiveColumns) {
    std::vector<std::string> messages{"top"};
    for (int i = 0; i < 12; ++i) messages.push_back("cause " + std::to_string(i));
    const std::string report = tolv::error_report(chain(messages));
    EXPECT_NE(report.find("\n    9: cause 9\n   10: cause 10\n   11: cause 11\n"), std::string::npos) << report;
}

TEST(ErrorReport, AForeignExceptionEndsTheChain) {
    // A std::runtime_error carries no further cause, so its what() text is the last entry in the
    // list.
    const auto error = std::make_exception_ptr(
        youtrack_client::Error("parse /x response", std::make_exception_ptr(std::runtime_error("bad json"))));
    EXPECT_EQ(tolv::error_report(error), "Error: parse /x response\n\nCaused by:\n    bad json\n");
}

}  // namespace
