/*
 * localtime_r fills a local tm rather than a shared static one; its failure becomes nullopt.
 */
#include <ctime>

#include "platform/local_time.hpp"

namespace tolv::platform {

std::optional<std::tm> local_calendar_time(std::time_t t) {
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr) return std::nullopt;
    return local;
}

}  // namespace tolv::platform
