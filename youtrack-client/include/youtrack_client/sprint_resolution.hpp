#pragma once
// Which sprint of a board is the current one when nobody named a sprint.
#include <cstdint>
#include <string_view>
#include <vector>

#include "youtrack_client/models.hpp"

namespace youtrack_client::sprint_resolution {

// The number written with ASCII digits at the very end of `name` ("Sprint 007" gives 7), or -1
// when there is none or it does not fit a signed 64-bit integer.
std::int64_t trailing_number(std::string_view name);

// The current sprint of `sprints` at `now` (milliseconds since 1970): the first one flagged
// current; else the first whose start and finish (both present and above 0) enclose now, ends
// included; else the one with the highest trailing number, ties to the latest finish (a missing
// finish last), full ties to the earlier in the list. Null only for an empty list. The result
// points into `sprints`.
const models::Sprint* determine_current_sprint(const std::vector<models::Sprint>& sprints, std::int64_t now);

// The same with now read from the system clock (0 before 1970).
const models::Sprint* determine_current_sprint_now(const std::vector<models::Sprint>& sprints);

}  // namespace youtrack_client::sprint_resolution
