#pragma once
// Whole-collection reads. The service hands out at most 42 records when a read names no
// "$top", so every read that must see a whole collection asks for pages of PAGE_SIZE and
// keeps going until a page comes back short.
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "youtrack_client/api.hpp"

namespace youtrack_client::api {

// GETs `path` (which already carries its own query, "fields" at least) page by page, with
// "&$top=100&$skip=N" appended, and returns every record in the service's order. A failed
// page fails the whole read as ApiError::Client; nothing gathered before it is returned.
template <class T>
std::vector<T> fetch_all_pages(Client& client, std::string_view path) {
    std::vector<T> all;
    for (std::uint64_t skip = 0;; skip += PAGE_SIZE) {
        const std::string page_path = fmt::format("{}&$top={}&$skip={}", path, PAGE_SIZE, skip);
        auto page = call([&] { return client.get_json<std::vector<T>>(page_path); });
        const std::size_t len = page.size();
        all.insert(all.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
        if (len < PAGE_SIZE) return all;
    }
}

}  // namespace youtrack_client::api
