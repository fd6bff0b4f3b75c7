/*
 * Answers the version command's questions about this build and the latest published binary: the
 * banner and build time, the download URL of this platform's asset, and whether the published file
 * is newer. Newness comes from a HEAD request. Its Last-Modified header is parsed as an RFC 2822
 * date and the build stamp as an RFC 3339 one, both to seconds since 1970 in UTC, and the two are
 * compared. Both parsers walk the text with Cursor and rely on epoch_seconds to reject dates and
 * times that do not exist.
 */
#include "commands/version/version.hpp"

#include <array>
#include <cctype>
#include <chrono>

#include <fmt/format.h>

#include "platform/self_replace.hpp"
#include "registry_base.hpp"
#include "tolv/build_info.hpp"
#include "youtrack_client/error.hpp"
#include "youtrack_client/text.hpp"

namespace tolv::commands::version {

using youtrack_client::Error;

// build_stamp is the text that fetch_remote_freshness parses as RFC 3339 and compares with the
// remote date.
std::string_view banner() { return build_info::version_banner; }
std::string_view build_stamp() { return build_info::build_time; }

std::string builtin_base_url() { return registry_base_url(); }

std::string asset_name(std::string_view base_url) {
    // update_asset_name gives no name on a platform without a published build. The error then
    // names the base URL and carries the platform problem as its cause.
    if (const auto name = platform::update_asset_name()) return std::string(*name);
    throw Error(fmt::format("no prebuilt binary published for the current platform at {}", base_url),
                std::make_exception_ptr(Error("no asset is built for this operating system and processor")));
}

std::string build_download_url(std::string_view base, std::string_view asset) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    return fmt::format("{}/latest/{}", base, asset);
}

namespace {

// The calendar day of a date, when it exists.
std::optional<std::chrono::sys_days> calendar_day(std::int64_t y, unsigned m, unsigned d) {
    using namespace std::chrono;
    // The callers read at most four digits of year.
    const year_month_day ymd{year(static_cast<int>(y)), month(m), day(d)};
    // ok() rejects days that do not exist, such as 29 February of a year that is not a leap year,
    // or month 13.
    if (!ymd.ok()) return std::nullopt;
    return sys_days(ymd);
}

// Seconds since 1970 of a date and time of day, when both exist.
std::optional<std::int64_t> epoch_seconds(std::int64_t y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s) {
    const auto day = calendar_day(y, mo, d);
    // Seconds up to 60 pass, so a leap second is accepted here and folded below.
    if (!day || h > 23 || mi > 59 || s > 60) return std::nullopt;
    // A leap second counts as the last second of its minute.
    const auto time = std::chrono::hours(h) + std::chrono::minutes(mi) + std::chrono::seconds(s == 60 ? 59 : s);
    // One day and one hour after the epoch gives 86400 + 3600 = 90000.
    return std::chrono::duration_cast<std::chrono::seconds>(day->time_since_epoch() + time).count();
}

// A small cursor over ASCII text.
struct Cursor {
    // The text being read.
    std::string_view s;
    // Index of the next unread character; it only moves forward except when digits backs out.
    std::size_t i = 0;

    bool done() const { return i >= s.size(); }
    // At the end, NUL is returned, so callers can compare peek() with a character without checking
    // done() first.
    char peek() const { return done() ? '\0' : s[i]; }
    // Consumes c only when it is next; otherwise the position stays where it was.
    bool eat(char c) {
        if (peek() != c) return false;
        ++i;
        return true;
    }
    // Folding white space and comments, as the date syntax allows between tokens.
    void skip_space() {
        // Alternates between skipping blanks and skipping one parenthesised comment, until neither
        // comes next.
        for (;;) {
            while (!done() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
            if (peek() != '(') return;
            // depth counts nested parentheses, so "(a (b) c)" is skipped as one comment.
            int depth = 0;
            while (!done()) {
                // A backslash takes the following character with it, so "\)" does not close the
                // comment.
                if (s[i] == '\\' && i + 1 < s.size()) {
                    i += 2;
                    continue;
                }
                if (s[i] == '(') ++depth;
                if (s[i] == ')' && --depth == 0) {
                    ++i;
                    break;
                }
                ++i;
            }
            // An unclosed comment has run to the end of the text, so there is nothing more to
            // skip.
            if (depth != 0) return;
        }
    }
    // Exactly `min`..`max` digits.
    std::optional<unsigned> digits(std::size_t min, std::size_t max) {
        std::size_t start = i;
        unsigned v = 0;
        while (!done() && i - start < max && std::isdigit(static_cast<unsigned char>(s[i]))) v = v * 10 + (s[i++] - '0');
        // Fewer than min digits restore the position, so a failed read consumes nothing: digits(2,
        // 2) on "7:" reads "7", backs out and fails.
        if (i - start < min) {
            i = start;
            return std::nullopt;
        }
        return v;
    }
    // Reads letters only, lowercased; at a non-letter it returns an empty string without moving.
    std::string word() {
        std::size_t start = i;
        while (!done() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
        return youtrack_client::ascii_lower(s.substr(start, i - start));
    }
};

// count keeps the search within the entries that are set; the weekday table fills only 7 of its 12
// slots.
std::optional<unsigned> index_of(const std::array<const char*, 12>& names, std::string_view word, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k)
        if (word == names[k]) return static_cast<unsigned>(k);
    return std::nullopt;
}

}  // namespace

// Accepts the form "Ddd, DD Mon YYYY HH:MM[:SS] zone" with comments and folding space between
// tokens. Any deviation gives nullopt.
std::optional<std::int64_t> parse_rfc2822(std::string_view text) {
    static constexpr std::array<const char*, 12> months{"jan", "feb", "mar", "apr", "may", "jun",
                                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    // The order follows c_encoding, with Sunday as 0, so the index found equals the encoding
    // checked near the end.
    static constexpr std::array<const char*, 12> weekdays{"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    Cursor c{text};
    c.skip_space();
    std::optional<unsigned> weekday;
    // The weekday is optional, but when given it must be followed by a comma.
    if (std::isalpha(static_cast<unsigned char>(c.peek()))) {
        weekday = index_of(weekdays, c.word(), 7);
        if (!weekday) return std::nullopt;
        c.skip_space();
        if (!c.eat(',')) return std::nullopt;
        c.skip_space();
    }
    const auto day = c.digits(1, 2);
    if (!day) return std::nullopt;
    c.skip_space();
    // Month names match case-insensitively, because word() lowercases them.
    const auto month = index_of(months, c.word(), 12);
    if (!month) return std::nullopt;
    c.skip_space();
    const std::size_t year_start = c.i;
    const auto year_digits = c.digits(2, 4);
    if (!year_digits) return std::nullopt;
    std::int64_t year = *year_digits;
    const std::size_t year_len = c.i - year_start;
    // Obsolete two- and three-digit years.
    if (year_len == 2) year += year < 50 ? 2000 : 1900;
    if (year_len == 3) year += 1900;
    c.skip_space();
    const auto hour = c.digits(2, 2);
    if (!hour) return std::nullopt;
    c.skip_space();
    if (!c.eat(':')) return std::nullopt;
    c.skip_space();
    const auto minute = c.digits(2, 2);
    if (!minute) return std::nullopt;
    unsigned second = 0;
    c.skip_space();
    // Seconds are optional and count as 0 when absent.
    if (c.eat(':')) {
        c.skip_space();
        const auto s = c.digits(2, 2);
        if (!s) return std::nullopt;
        second = *s;
    }
    c.skip_space();
    int offset_minutes = 0;
    if (c.peek() == '+' || c.peek() == '-') {
        const bool negative = c.peek() == '-';
        ++c.i;
        const std::size_t start = c.i;
        const auto hhmm = c.digits(4, 4);
        // The offset must be exactly four digits with minutes at most 59; the hours are not
        // limited. "+0130" gives 90 minutes and "-0500" gives -300.
        if (!hhmm || c.i - start != 4 || *hhmm % 100 > 59) return std::nullopt;
        offset_minutes = static_cast<int>(*hhmm / 100 * 60 + *hhmm % 100) * (negative ? -1 : 1);
    } else {
        // Without a sign, the zone must be one of the names in the table; any other name, or none
        // at all, fails.
        const std::string zone = c.word();
        static const std::array<std::pair<const char*, int>, 12> zones{{{"ut", 0},
                                                                        {"gmt", 0},
                                                                        {"utc", 0},
                                                                        {"z", 0},
                                                                        {"est", -5 * 60},
                                                                        {"edt", -4 * 60},
                                                                        {"cst", -6 * 60},
                                                                        {"cdt", -5 * 60},
                                                                        {"mst", -7 * 60},
                                                                        {"mdt", -6 * 60},
                                                                        {"pst", -8 * 60},
                                                                        {"pdt", -7 * 60}}};
        bool known = false;
        for (const auto& [name, off] : zones) {
            if (zone == name) {
                offset_minutes = off;
                known = true;
            }
        }
        if (!known) return std::nullopt;
    }
    c.skip_space();
    // Anything left after the zone fails the parse.
    if (!c.done()) return std::nullopt;
    const auto seconds = epoch_seconds(year, *month + 1, *day, *hour, *minute, second);
    // This check runs before the weekday test, which dereferences calendar_day for the same date
    // and so needs that date to exist.
    if (!seconds) return std::nullopt;
    // A weekday that contradicts the date makes the text unusable.
    if (weekday && std::chrono::weekday(*calendar_day(year, *month + 1, *day)).c_encoding() != *weekday)
        return std::nullopt;
    // The offset is subtracted to reach UTC: 12:00 at +0130 becomes 10:30 UTC, and 12:00 EST
    // becomes 17:00 UTC.
    return *seconds - offset_minutes * 60;
}

// Accepts YYYY-MM-DD, then "T", "t" or a space, then HH:MM:SS with an optional fraction, then "Z",
// "z" or ±HH:MM. The whole text must be used, and no space or comment is skipped.
std::optional<std::int64_t> parse_rfc3339(std::string_view text) {
    Cursor c{text};
    const auto year = c.digits(4, 4);
    if (!year || !c.eat('-')) return std::nullopt;
    const auto month = c.digits(2, 2);
    if (!month || !c.eat('-')) return std::nullopt;
    const auto day = c.digits(2, 2);
    if (!day) return std::nullopt;
    if (!c.eat('T') && !c.eat('t') && !c.eat(' ')) return std::nullopt;
    const auto hour = c.digits(2, 2);
    if (!hour || !c.eat(':')) return std::nullopt;
    const auto minute = c.digits(2, 2);
    if (!minute || !c.eat(':')) return std::nullopt;
    const auto second = c.digits(2, 2);
    if (!second) return std::nullopt;
    // The fraction must have at least one digit; it is read and dropped, so the result is whole
    // seconds.
    if (c.eat('.')) {
        if (!c.digits(1, 64)) return std::nullopt;
    }
    int offset_minutes = 0;
    if (c.eat('Z') || c.eat('z')) {
    } else if (c.peek() == '+' || c.peek() == '-') {
        const bool negative = c.peek() == '-';
        ++c.i;
        const auto oh = c.digits(2, 2);
        if (!oh || !c.eat(':')) return std::nullopt;
        const auto om = c.digits(2, 2);
        // Offset hours may be up to 23 and minutes up to 59.
        if (!om || *oh > 23 || *om > 59) return std::nullopt;
        offset_minutes = static_cast<int>(*oh * 60 + *om) * (negative ? -1 : 1);
    } else {
        return std::nullopt;
    }
    if (!c.done()) return std::nullopt;
    const auto seconds = epoch_seconds(*year, *month, *day, *hour, *minute, *second);
    if (!seconds) return std::nullopt;
    return *seconds - offset_minutes * 60;
}

// Gives true only when the remote time is strictly later; equal times give false. nullopt, when
// either text fails to parse, keeps "unknown" apart from "not newer".
std::optional<bool> compare_build_dates(std::string_view remote, std::string_view local) {
    const auto r = parse_rfc2822(remote);
    const auto l = parse_rfc3339(local);
    if (!r || !l) return std::nullopt;
    return *r > *l;
}

RemoteFreshness freshness_of(const youtrack_client::http::Response& response, std::string_view local_stamp) {
    // The fallback: no remote date, the local stamp, and not newer.
    RemoteFreshness unknown{std::nullopt, std::string(local_stamp), false};
    // A non-success status, a missing header, a header with unprintable bytes or an unparsable
    // date all give the fallback rather than an error.
    if (youtrack_client::http::classify_status(response.status) != youtrack_client::http::StatusClass::Success) return unknown;
    const auto last_modified = response.header("Last-Modified");
    if (!last_modified) return unknown;
    // Only tab and printable ASCII (32 to 126) may appear, so a header with control characters is
    // never kept or shown.
    for (unsigned char ch : *last_modified)
        if (ch != '\t' && (ch < 32 || ch > 126)) return unknown;
    const auto newer = compare_build_dates(*last_modified, local_stamp);
    if (!newer) return unknown;
    // The header value is kept as received, next to the local stamp and the comparison.
    return RemoteFreshness{*last_modified, std::string(local_stamp), *newer};
}

RemoteFreshness fetch_remote_freshness(const std::string& url, const youtrack_client::Env* env) {
    youtrack_client::http::Request request;
    // HEAD asks for the headers only, so the binary itself is not downloaded.
    request.method = "HEAD";
    request.url = url;
    request.env = env;
    // A failed send is reported under "HEAD <url>"; an answer with a non-success status becomes
    // the fallback in freshness_of.
    const auto response =
        youtrack_client::with_context(fmt::format("HEAD {}", url), [&] { return youtrack_client::http::send(request); });
    return freshness_of(response, build_stamp());
}

}  // namespace tolv::commands::version
