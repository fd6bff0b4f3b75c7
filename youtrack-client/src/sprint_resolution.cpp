#include "youtrack_client/sprint_resolution.hpp"

#include <chrono>
#include <limits>

namespace youtrack_client::sprint_resolution {

std::int64_t trailing_number(std::string_view name) {
    std::size_t begin = name.size();
    while (begin > 0 && name[begin - 1] >= '0' && name[begin - 1] <= '9') --begin;
    if (begin == name.size()) return -1;
    // Bytes, not code points: an ASCII digit never occurs inside a multi-byte UTF-8 sequence,
    // so digits of other scripts end the run as they should.
    std::int64_t value = 0;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = begin; i < name.size(); ++i) {
        const int digit = name[i] - '0';
        if (value > (kMax - digit) / 10) return -1;
        value = value * 10 + digit;
    }
    return value;
}

namespace {

// Whether `a` ranks before `b` under the number rule (a strict order; equal ranks keep list order).
bool ranks_before(std::int64_t number_a, const models::Sprint& a, std::int64_t number_b, const models::Sprint& b) {
    if (number_a != number_b) return number_a > number_b;
    if (a.finish && !b.finish) return true;
    if (a.finish && b.finish) return *a.finish > *b.finish;
    return false;
}

}  // namespace

const models::Sprint* determine_current_sprint(const std::vector<models::Sprint>& sprints, std::int64_t now) {
    if (sprints.empty()) return nullptr;
    for (const auto& s : sprints) {
        if (s.is_current) return &s;
    }
    for (const auto& s : sprints) {
        if (s.start && s.finish && *s.start > 0 && *s.finish > 0 && *s.start <= now && now <= *s.finish) return &s;
    }
    // One pass keeping the earliest best is the first element of a stable sort.
    const models::Sprint* best = &sprints.front();
    std::int64_t best_number = trailing_number(best->name);
    for (std::size_t i = 1; i < sprints.size(); ++i) {
        const std::int64_t number = trailing_number(sprints[i].name);
        if (ranks_before(number, sprints[i], best_number, *best)) {
            best = &sprints[i];
            best_number = number;
        }
    }
    return best;
}

const models::Sprint* determine_current_sprint_now(const std::vector<models::Sprint>& sprints) {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    if (now < 0) now = 0;
    return determine_current_sprint(sprints, now);
}

}  // namespace youtrack_client::sprint_resolution
