#include "youtrack_client/paging.hpp"

#include <fmt/format.h>

namespace youtrack_client::api {

std::string page_path(std::string_view path, std::uint32_t top, std::uint32_t skip) {
    const char separator = path.find('?') == std::string_view::npos ? '?' : '&';
    return fmt::format("{}{}$top={}&$skip={}", path, separator, top, skip);
}

void PageRepeatGuard::check(const std::string& url, std::uint32_t skip, std::string_view body) {
    if (skip == 0 || body != previous_) return;
    throw ApiError::invalid(fmt::format(
        "the server sent the same page again for $skip={} ({}); it seems to ignore \"$skip\", so the whole list "
        "cannot be read",
        skip, url));
}

}  // namespace youtrack_client::api
