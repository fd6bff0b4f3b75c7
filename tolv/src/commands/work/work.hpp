#pragma once
// tolv work: log, list and delete the work items of issues, and check a day for issues
// without any.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/work.hpp"
#include "commands/context.hpp"

namespace tolv::commands::work {

void run(Context& ctx, const cli::WorkCommands& commands);

namespace add {
void run(Context& ctx, const cli::WorkAddArgs& args);
}
namespace list {
void run(Context& ctx, const cli::WorkListArgs& args);
}
namespace delete_ {
void run(Context& ctx, const cli::WorkDeleteArgs& args);
}  // namespace delete_
namespace check {

// One day as a half-open window [start, end) in milliseconds since 1970, and how to name it.
struct DayWindow {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::string label;
};

// With a date ("YYYY-MM-DD"): that day in UTC, labelled as typed. Without: today in local time
// at `now` (local midnight, by the UTC offset in force at `now`), labelled "today".
DayWindow window_for_date_ms(const std::optional<std::string>& date, std::chrono::system_clock::time_point now);

void run(Context& ctx, const cli::WorkCheckArgs& args);

}  // namespace check

}  // namespace tolv::commands::work
