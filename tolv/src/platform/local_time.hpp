#pragma once
// The local calendar: the broken-down time at an instant in the time zone in force.
#include <ctime>
#include <optional>

namespace tolv::platform {

// The local calendar time at `t` (the C library's view of the time zone, TZ included); none when
// the system cannot say.
std::optional<std::tm> local_calendar_time(std::time_t t);

}  // namespace tolv::platform
