/*
 * Turns issue data into display text: author names, custom field values, timestamps and durations,
 * and it also parses a YYYY-MM-DD date into milliseconds. A custom field keeps its value as raw
 * JSON, which custom_field_value_presentation parses again on each call. That value shows either
 * as a comma-separated list of full names or through presentation. Timestamps are UTC milliseconds
 * since the epoch.
 */
#include "youtrack_client/output.hpp"

#include <chrono>

#include <fmt/format.h>

#include "youtrack_client/error.hpp"

namespace youtrack_client::output {

// Prefers the full name, then the login; when both are empty the result is "unknown".
std::string author_name(const models::Author& author) {
    if (!author.full_name.empty()) return author.full_name;
    if (!author.login.empty()) return author.login;
    return "unknown";
}

// Prefers a non-empty "presentation", then "name" even when empty. Other objects, arrays, numbers
// and booleans fall back to compact JSON, so 5 shows as "5".
std::string presentation(const json::Value& value) {
    if (value.is_null()) return {};
    if (value.is_string()) return value.get<std::string>();
    if (value.is_object()) {
        if (auto it = value.find("presentation"); it != value.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return it->get<std::string>();
        if (auto it = value.find("name"); it != value.end() && it->is_string()) return it->get<std::string>();
    }
    return json::compact(value);
}

// Zero, negative values and anything above kMax give "unknown-date". Seconds and milliseconds are
// dropped: 90'000'000, one day and one hour past the epoch, shows hour 01 and minute 00.
std::string format_millis(std::int64_t millis) {
    constexpr std::int64_t kMax = 253'402'300'799'999;
    if (millis <= 0 || millis > kMax) return "unknown-date";
    using namespace std::chrono;
    const sys_time<milliseconds> t{milliseconds(millis)};
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss<milliseconds> time{t - day};
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), time.hours().count(),
                       time.minutes().count());
}

// Accepts exactly ten characters, with dashes at 4 and 7 and digits elsewhere. ymd.ok() rejects
// month 13 or a day past the month's end, and any rejection throws Error. The result is UTC
// midnight of that day in milliseconds.
std::int64_t parse_ymd_to_ms_utc(std::string_view text) {
    auto fail = [&]() -> std::int64_t { throw Error(fmt::format("expected YYYY-MM-DD, got `{}`", text)); };
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return fail();
    auto digits = [&](std::size_t from, std::size_t len) {
        int v = 0;
        for (std::size_t i = from; i < from + len; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    if (y < 0 || m < 0 || d < 0) return fail();
    using namespace std::chrono;
    const year_month_day ymd{year(y), month(static_cast<unsigned>(m)), day(static_cast<unsigned>(d))};
    if (!ymd.ok()) return fail();
    return static_cast<std::int64_t>(sys_days(ymd).time_since_epoch().count()) * 86'400'000;
}

// Array elements without a string fullName are skipped, as are empty names. Values that are
// neither arrays nor objects give no names.
std::vector<std::string> extract_assignee_names(const json::Value& value) {
    auto name_of = [](const json::Value& v) -> std::string {
        if (!v.is_object()) return {};
        auto it = v.find("fullName");
        if (it == v.end() || !it->is_string()) return {};
        return it->get<std::string>();
    };
    std::vector<std::string> names;
    if (value.is_array()) {
        for (const auto& element : value) {
            std::string n = name_of(element);
            if (!n.empty()) names.push_back(std::move(n));
        }
    } else if (value.is_object()) {
        std::string n = name_of(value);
        if (!n.empty()) names.push_back(std::move(n));
    }
    return names;
}

std::string custom_field_value_presentation(const models::CustomField& field) {
    return custom_field_value_presentation(field.value.parse());
}

// Two user objects give "A, B". When no names are found, such as for an object holding only a
// name, presentation decides.
std::string custom_field_value_presentation(const json::Value& value) {
    const auto names = extract_assignee_names(value);
    if (names.empty()) return presentation(value);
    std::string out;
    for (const auto& n : names) {
        if (!out.empty()) out += ", ";
        out += n;
    }
    return out;
}

// The order of `wanted` decides: the first wanted name that any field carries wins, and among
// fields with that name the first one. No match gives an empty string.
std::string custom_field_presentation(const std::vector<models::CustomField>& fields,
                                      const std::vector<std::string>& wanted) {
    for (const auto& name : wanted) {
        for (const auto& f : fields) {
            if (f.name == name) return custom_field_value_presentation(f);
        }
    }
    return {};
}

}  // namespace youtrack_client::output

namespace youtrack_client::duration {

// A day here is 21'600 seconds, six hours, so hours run 0 to 5. For 30'000 seconds: 1 day, 8 hours
// mod 6 = 2, 500 minutes mod 60 = 20, giving "1d 2h 20m". Zero parts are left out, and "0m" prints
// only when nothing else did, as for anything under a minute.
std::string humanize_duration(std::uint64_t seconds, std::uint32_t nanos) {
    if (seconds == 0 && nanos == 0) return "0m";
    const std::uint64_t days = seconds / 21'600;
    const std::uint64_t hours = (seconds / 3'600) % 6;
    const std::uint64_t minutes = (seconds / 60) % 60;
    std::string out;
    auto part = [&](std::uint64_t n, char unit) {
        if (!out.empty()) out.push_back(' ');
        out += fmt::format("{}{}", n, unit);
    };
    if (seconds >= 21'600) part(days, 'd');
    if (hours != 0) part(hours, 'h');
    if (minutes != 0 || out.empty()) part(minutes, 'm');
    return out;
}

}  // namespace youtrack_client::duration
