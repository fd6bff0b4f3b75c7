#pragma once
// Whole-collection reads. The service hands out at most 42 records when a read names no
// "$top", so every read that must see a whole collection asks for pages of PAGE_SIZE and
// keeps going until a page comes back short:
//
//   auto boards = api::fetch_all_pages<models::AgileBoard>(client, "/api/agiles?fields=id,name");
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "youtrack_client/api.hpp"

namespace youtrack_client::api {

// `path` (with or without a query) with "$top" and "$skip" added to its query.
std::string page_path(std::string_view path, std::uint32_t top, std::uint32_t skip);

// Watches one whole-collection read so that a server that never lets it end is caught. A
// server that ignores "$skip" sends the first page again and again; one that pages badly may
// send pages that change every time or alternate between two; either way the read would never
// end and memory would grow. Each page is checked against everything the read has seen.
class PagedReadGuard {
public:
    // `max_bytes`: the most body bytes the whole read may take.
    explicit PagedReadGuard(std::uint64_t max_bytes) : max_bytes_(max_bytes) {}

    // Takes the page that `url` (at `skip`) answered with `body`. Fails with ApiError::Invalid
    // when the page is one the read has had before, when it holds a record (by "id", else by
    // "idReadable") that an earlier page held, or when the read's bodies add up to more than
    // `max_bytes`. A body that is not a JSON array passes, for the decoder to refuse.
    void check(const std::string& url, std::uint32_t skip, std::string_view body);

private:
    std::uint64_t max_bytes_;
    std::uint64_t total_bytes_ = 0;
    std::unordered_set<std::size_t> pages_;  // hashes of the pages' bodies
    std::unordered_set<std::string> records_;
};

namespace detail {

// Hands a page to `on_page`; whether to read on: false only when it returns false.
template <class T, class OnPage>
bool keep_paging(OnPage& on_page, std::vector<T>& page, std::uint32_t skip) {
    if constexpr (std::is_same_v<std::invoke_result_t<OnPage&, std::vector<T>&, std::uint32_t>, bool>) {
        return on_page(page, skip);
    } else {
        on_page(page, skip);
        return true;
    }
}

}  // namespace detail

// GETs `path` (relative to the client's base URL, usually with its own query, "fields" at
// least) page by page with "$top=100&$skip=N" added, until a page comes back short, and hands
// each decoded page to `on_page(page, skip)`, which may take its records; when it returns a
// bool, false ends the read after that page (for a read that needs only so many records). A
// failed page fails the read as ApiError::Client; a read that does not end (see
// PagedReadGuard, bounded by the client's `max_read_bytes`) as ApiError::Invalid.
template <class T, class OnPage>
void for_each_page(Client& client, std::string_view path, OnPage&& on_page) {
    PagedReadGuard guard(client.max_read_bytes());
    for (std::uint32_t skip = 0;; skip += PAGE_SIZE) {
        const std::string url = client.base_url() + page_path(path, PAGE_SIZE, skip);
        std::string body = call([&] { return client.get_with_retry(url, "application/json").body; });
        guard.check(url, skip, body);
        std::vector<T> page = call([&] { return Client::decode_as<std::vector<T>>(url, body); });
        const std::size_t len = page.size();
        const bool more = detail::keep_paging<T>(on_page, page, skip);
        if (len < PAGE_SIZE || !more) break;
    }
}

// The same, returning every record in the service's order. `on_page(page, skip)` sees each
// decoded page before it joins the result (to fill in details, log progress); nothing
// gathered before a failure is returned.
template <class T, class OnPage>
std::vector<T> fetch_all_pages(Client& client, std::string_view path, OnPage&& on_page) {
    // The pages are joined once at the end, into a vector of exactly their size.
    std::vector<std::vector<T>> pages;
    std::size_t total = 0;
    for_each_page<T>(client, path, [&](std::vector<T>& page, std::uint32_t skip) {
        const bool more = detail::keep_paging<T>(on_page, page, skip);
        total += page.size();
        pages.push_back(std::move(page));
        return more;
    });
    if (pages.size() == 1) return std::move(pages.front());
    std::vector<T> all;
    all.reserve(total);
    for (auto& page : pages) {
        all.insert(all.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
        page = std::vector<T>();
    }
    return all;
}

template <class T>
std::vector<T> fetch_all_pages(Client& client, std::string_view path) {
    return fetch_all_pages<T>(client, path, [](std::vector<T>&, std::uint32_t) {});
}

}  // namespace youtrack_client::api
