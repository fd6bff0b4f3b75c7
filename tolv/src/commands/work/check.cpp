/*
 * Turns the optional --date into a half-open millisecond window, asks the work-items API which
 * issues in that window have no logged work, and reports them. Without a date the window starts at
 * local midnight, found from the system's UTC offset at the context's `now`. With a date it is
 * that day in UTC. Issues the API could not read go to the error stream and make the command throw
 * after the normal output, so a partly checked day never passes as covered.
 */
#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <ostream>

#include <fmt/format.h>

#include "commands/work/work.hpp"
#include "platform/local_time.hpp"
#include "presentation/text.hpp"
#include "youtrack_client/error.hpp"
#include "youtrack_client/output.hpp"
#include "youtrack_client/work_items.hpp"

namespace tolv::commands::work::check {

namespace {

// The length of every window is this fixed 24 hours, with the offset read only once, at `now`.
constexpr std::int64_t kDayMs = 86'400'000;

// Why a --date text is not a date, in words.
std::string date_problem(std::string_view text) {
    // This tests the shape only: ten characters, dashes at positions 4 and 7, and nothing but
    // digits and dashes. Text that passes was rejected by the parser for its values, so it gets
    // the calendar message.
    const bool layout = text.size() == 10 && text[4] == '-' && text[7] == '-' &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
    return layout ? "no such day in the calendar" : "expected a four-digit year, a two-digit month and a two-digit day";
}

// Seconds east of UTC in force at `t`, or 0 when the system cannot say: the local calendar
// time read as if it were UTC, less `t` itself.
long utc_offset_at(std::time_t t) {
    const std::optional<std::tm> calendar = platform::local_calendar_time(t);
    if (!calendar) return 0;
    const std::tm& local = *calendar;
    using namespace std::chrono;
    const sys_days day = year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                         std::chrono::day{static_cast<unsigned>(local.tm_mday)};
    const long long local_as_utc = static_cast<long long>(day.time_since_epoch().count()) * 86'400 +
                                   local.tm_hour * 3'600 + local.tm_min * 60 + local.tm_sec;
    const long offset = static_cast<long>(local_as_utc - static_cast<long long>(t));
    // A result of a full day or more either way is treated as unknown and gives 0, like a failed
    // conversion.
    return (offset > -86'400 && offset < 86'400) ? offset : 0;
}

}  // namespace

DayWindow window_for_date_ms(const std::optional<std::string>& date, std::chrono::system_clock::time_point now) {
    if (date) {
        std::int64_t start = 0;
        try {
            start = youtrack_client::output::parse_ymd_to_ms_utc(*date);
        } catch (const youtrack_client::Error&) {
            throw youtrack_client::Error(fmt::format("--date `{}` not YYYY-MM-DD: {}", *date, date_problem(*date)));
        }
        return {start, start + kDayMs, *date};
    }
    using namespace std::chrono;
    const auto now_s = floor<seconds>(now);
    const long offset = utc_offset_at(system_clock::to_time_t(now_s));
    const auto local_days = floor<days>(now_s + seconds(offset));
    // Worked example: now at 90,000 s after the epoch with an offset of +3,600 gives 93,600 s
    // local, which is day 1. Start is then (86,400 − 3,600) × 1000 = 82,800,000 ms, the UTC
    // instant of local midnight.
    const std::int64_t start = (static_cast<std::int64_t>(local_days.time_since_epoch().count()) * 86'400 - offset) * 1000;
    return {start, start + kDayMs, "today"};
}

void run(Context& ctx, const cli::WorkCheckArgs& args) {
    auto& client = ctx.client();
    const DayWindow window = window_for_date_ms(args.date, ctx.now());
    const auto result = youtrack_client::with_context(
        "check work items", [&] { return youtrack_client::api::check_work(client, window.start, window.end); });

    if (args.json) {
        youtrack_client::with_context("serialize missing rows", [&] { ctx.json(result.missing); });
    } else if (result.missing.empty() && result.unchecked.empty()) {
        ctx.line(fmt::format("All issues have work logged for {}.", window.label));
    } else {
        // When only unchecked issues remain, nothing is printed here, and the block below reports
        // them.
        for (const auto& row : result.missing) ctx.line(fmt::format("- {}", row));
    }
    // An issue that could not be read was not checked: say which, and fail, rather than let
    // the day pass as covered.
    if (!result.unchecked.empty()) {
        for (const auto& u : result.unchecked)
            ctx.err() << presentation::visible(fmt::format("could not check {}: {}", u.id_readable, u.error)) << '\n';
        throw youtrack_client::Error(fmt::format("could not check the work items of {} issue{}",
                                                 result.unchecked.size(), result.unchecked.size() == 1 ? "" : "s"));
    }
}

}  // namespace tolv::commands::work::check
