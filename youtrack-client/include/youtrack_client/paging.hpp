#pragma once
// Whole-collection reads. The service hands out at most 42 records when a read names no
// "$top", so every read that must see a whole collection asks for pages of PAGE_SIZE and
// keeps going until a page comes back short:
//
//   auto boards = api::fetch_all_pages<models::AgileBoard>(client, "/api/agiles?fields=id,name");
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "youtrack_client/api.hpp"

namespace youtrack_client::api {

// `path` (with or without a query) with "$top" and "$skip" added to its query.
std::string page_path(std::string_view path, std::uint32_t top, std::uint32_t skip);

namespace detail {

// What identifies a record within its collection: its "id", else its "idReadable" (issue lists
// ask for no "id"); empty text when it has neither.
struct RecordKey {
    bool readable = false;  // the text is the "idReadable"
    std::string_view text;
};

// A record read into a described record type: its "id" and "idReadable" fields, when it has
// them as text.
template <class T>
RecordKey record_key(const T& record) {
    RecordKey key;
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(record.*(f.member))>, std::string>) {
                        const std::string& text = record.*(f.member);
                        if (f.key == "id" && !text.empty()) key = {false, text};
                        if (f.key == "idReadable" && !text.empty() && key.text.empty()) key = {true, text};
                    }
                }(),
                ...);
        },
        json::Record<T>::fields);
    return key;
}

// A record kept as a plain JSON value: its members of those names, when they are text.
RecordKey record_key(const json::Value& record);

// Whether records of type T can carry such a key at all.
template <class T>
constexpr bool has_record_key() {
    if constexpr (std::is_same_v<T, json::Value>) {
        return true;
    } else {
        bool found = false;
        std::apply(
            [&](const auto&... f) {
                ((found = found || f.key == "id" || f.key == "idReadable"), ...);
            },
            json::Record<T>::fields);
        return found;
    }
}

// What one heap block of `size` bytes takes from the heap: the allocator's header and rounding
// included (a 16-byte granule, 32 bytes at least), as the usual 64-bit allocators do.
constexpr std::uint64_t heap_block(std::uint64_t size) {
    if (size == 0) return 0;
    const std::uint64_t block = (size + 8 + 15) / 16 * 16;
    return block < 32 ? 32 : block;
}

std::uint64_t heap_bytes(const std::string& text);
std::uint64_t heap_bytes(const json::Value& value);

// The heap memory that a decoded value holds beyond its own object.
template <class M>
std::uint64_t heap_bytes(const M& value) {
    if constexpr (std::is_arithmetic_v<M>) {
        return 0;
    } else if constexpr (std::is_same_v<M, json::RawValue>) {
        return heap_bytes(value.text());
    } else if constexpr (json::is_optional<M>::value) {
        return value ? heap_bytes(*value) : 0;
    } else if constexpr (json::is_vector<M>::value) {
        std::uint64_t bytes = heap_block(value.capacity() * sizeof(typename M::value_type));
        for (const auto& item : value) bytes += heap_bytes(item);
        return bytes;
    } else {
        static_assert(json::is_record<M>::value, "no memory estimate for this type");
        std::uint64_t bytes = 0;
        std::apply([&](const auto&... f) { ((bytes += heap_bytes(value.*(f.member))), ...); }, json::Record<M>::fields);
        return bytes;
    }
}

// The memory that one decoded record of a page holds. Its own object is counted twice: the page
// holds it, and a read that gathers its pages into one list holds both while it joins them.
template <class T>
std::uint64_t record_memory(const T& record) {
    return 2 * sizeof(T) + heap_bytes(record);
}

}  // namespace detail

// Watches one whole-collection read so that a server that never lets it end is caught. A
// server that ignores "$skip" sends the first page again and again; one that pages badly may
// send pages that change every time or alternate between two; either way the read would never
// end and memory would grow. Each page is checked against everything the read has seen: its
// body as it arrives, its records once they are decoded (so the body is read only once). The
// bytes received are bounded per read; the memory that the decoded records take (small records
// cost several times their bytes) goes on the command's budget, with what every other read of
// the command keeps.
class PagedReadGuard {
public:
    // `max_bytes`: the most body bytes the whole read may take; `budget`: the command's memory
    // budget, which the decoded records and, while the read lasts, what this guard keeps of them
    // are taken from.
    PagedReadGuard(std::uint64_t max_bytes, client::MemoryBudget& budget) : max_bytes_(max_bytes), budget_(budget) {}
    // What the guard kept goes back to the budget; the records stay on it.
    ~PagedReadGuard() { budget_.give_back(own_memory_); }
    PagedReadGuard(const PagedReadGuard&) = delete;
    PagedReadGuard& operator=(const PagedReadGuard&) = delete;

    // The page that `url` (at `skip`) answered with, decoded as records of type T. The decode
    // may take no more than the budget has left beside the body itself: a page of very many tiny
    // records fails on the way, with the same error as check_records gives, before memory runs
    // out.
    template <class T>
    std::vector<T> decode(const std::string& url, std::uint32_t skip, std::string_view body) {
        json::DecodeAllowance allowance(budget_.left_beside(body.size()));
        try {
            return Client::decode_as<std::vector<T>>(url, body);
        } catch (const json::AllowanceExceeded&) {
            throw too_much_memory(url, skip);
        }
    }

    // Takes the body that `url` (at `skip`) answered with. Fails with ApiError::Invalid when the
    // page is one the read has had before, or when the read's bodies add up to more than
    // `max_bytes`.
    void check_body(const std::string& url, std::uint32_t skip, std::string_view body);

    // Takes the decoded records of that page; `followed`: whether another page may follow it.
    // Fails with ApiError::Invalid when the page holds a record (by "id", else by "idReadable")
    // that an earlier page held, and with client::MemoryBoundExceeded when the records take the
    // budget past its bound.
    // Records are remembered only when another page may follow, so a short first page (most
    // reads are one) is not checked against anything.
    template <class T>
    void check_records(const std::string& url, std::uint32_t skip, const std::vector<T>& page, bool followed) {
        if constexpr (detail::has_record_key<T>()) {
            if (!keys_.empty() || !readable_keys_.empty()) {
                for (const T& record : page) check_key(url, skip, detail::record_key(record));
            }
            if (followed) {
                for (const T& record : page) remember(url, skip, detail::record_key(record));
            }
        }
        std::uint64_t memory = 0;
        for (const T& record : page) memory += detail::record_memory(record);
        hold(url, skip, memory);
    }

private:
    // Hashes text given as a view, so that a key is looked up without a copy.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    using KeySet = std::unordered_set<std::string, KeyHash, std::equal_to<>>;

    void check_key(const std::string& url, std::uint32_t skip, const detail::RecordKey& key) const;
    void remember(const std::string& url, std::uint32_t skip, const detail::RecordKey& key);
    // Takes `memory` from the budget; fails when that passes its bound.
    void hold(const std::string& url, std::uint32_t skip, std::uint64_t memory);
    // The same for what the guard itself keeps, given back when the read ends.
    void hold_own(const std::string& url, std::uint32_t skip, std::uint64_t memory);
    client::MemoryBoundExceeded too_much_memory(const std::string& url, std::uint32_t skip) const;

    std::uint64_t max_bytes_;
    client::MemoryBudget& budget_;
    std::uint64_t total_bytes_ = 0;
    std::uint64_t own_memory_ = 0;  // estimated: the ids and page hashes kept here
    std::unordered_set<std::size_t> pages_;  // hashes of the pages' bodies
    KeySet keys_;                            // the records' ids seen so far
    KeySet readable_keys_;                   // those known by "idReadable" only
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
// PagedReadGuard, bounded by the client's `max_read_bytes` and `max_read_memory`) as
// ApiError::Invalid, or as client::MemoryBoundExceeded when its records would take the
// command past its memory budget.
template <class T, class OnPage>
void for_each_page(Client& client, std::string_view path, OnPage&& on_page) {
    PagedReadGuard guard(client.max_read_bytes(), client.memory_budget());
    for (std::uint32_t skip = 0;; skip += PAGE_SIZE) {
        const std::string url = client.base_url() + page_path(path, PAGE_SIZE, skip);
        std::string body = call([&] { return client.get_with_retry(url, "application/json").body; });
        guard.check_body(url, skip, body);
        std::vector<T> page = call([&] { return guard.decode<T>(url, skip, body); });
        const std::size_t len = page.size();
        guard.check_records(url, skip, page, len >= PAGE_SIZE);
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
