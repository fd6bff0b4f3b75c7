/*
 * Supports reading a whole list page by page: page_path adds $top and $skip to a path,
 * detail::heap_bytes estimates the heap a text or parsed JSON value holds, and record_key picks a
 * record's identifier. PagedReadGuard checks each page body against a byte cap and against earlier
 * bodies. It also checks and remembers record keys so that overlapping pages are caught, and
 * charges its own bookkeeping to the same memory budget as the data. A size overflow or a repeat
 * throws ApiError::invalid, and an exhausted budget throws client::MemoryBoundExceeded, which
 * fill_sprints passes on instead of logging.
 */
#include "youtrack_client/paging.hpp"

#include <fmt/format.h>

namespace youtrack_client::api {

using client::size_text;

// Uses '&' once the path has a query, and a path without '?' gets one. With top 100 and skip 200,
// "/api/issues?fields=id" becomes "/api/issues?fields=id&$top=100&$skip=200".
std::string page_path(std::string_view path, std::uint32_t top, std::uint32_t skip) {
    const char separator = path.find('?') == std::string_view::npos ? '?' : '&';
    return fmt::format("{}{}$top={}&$skip={}", path, separator, top, skip);
}

namespace detail {

// Texts short enough for the string's inline buffer report 0. Longer ones cost one block of their
// capacity plus the terminating byte.
std::uint64_t heap_bytes(const std::string& text) {
    // Short texts live inside the string object itself.
    static const std::size_t local_capacity = std::string().capacity();
    return text.capacity() > local_capacity ? heap_block(text.capacity() + 1) : 0;
}

// Containers count capacity rather than size, since reserved but unused slots are held too.
// Numbers, booleans and null live inside the Value and add nothing.
std::uint64_t heap_bytes(const json::Value& value) {
    switch (value.type()) {
        case json::Value::value_t::object: {
            const auto& members = value.get_ref<const json::Value::object_t&>();
            std::uint64_t bytes = heap_block(sizeof members) +
                                  heap_block(members.capacity() * sizeof(json::Value::object_t::value_type));
            for (const auto& [name, member] : members) bytes += heap_bytes(name) + heap_bytes(member);
            return bytes;
        }
        case json::Value::value_t::array: {
            const auto& items = value.get_ref<const json::Value::array_t&>();
            std::uint64_t bytes = heap_block(sizeof items) + heap_block(items.capacity() * sizeof(json::Value));
            for (const auto& item : items) bytes += heap_bytes(item);
            return bytes;
        }
        case json::Value::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            return heap_block(sizeof text) + heap_bytes(text);
        }
        case json::Value::value_t::binary: {
            const auto& bytes = value.get_ref<const json::Value::binary_t&>();
            return heap_block(sizeof bytes) + heap_block(bytes.capacity());
        }
        default:
            return 0;
    }
}

// A non-empty string "id" wins over "idReadable" whatever their order, and "idReadable" is used
// only when no such id appears. Non-objects and records with neither field give an empty key,
// which check_key and remember ignore.
RecordKey record_key(const json::Value& record) {
    RecordKey key;
    if (!record.is_object()) return key;
    for (const auto& [name, value] : record.items()) {
        if (!value.is_string()) continue;
        const std::string& text = value.get_ref<const std::string&>();
        if (name == "id" && !text.empty()) key = {false, text};
        if (name == "idReadable" && !text.empty() && key.text.empty()) key = {true, text};
    }
    return key;
}

}  // namespace detail

// Adds the body to a running byte total first, so the cap applies to the whole list rather than to
// one page. Only a hash of each body is kept, and its cost is charged before insertion. A hash
// seen before means the server sent an already seen page again.
void PagedReadGuard::check_body(const std::string& url, std::uint32_t skip, std::string_view body) {
    total_bytes_ += body.size();
    if (total_bytes_ > max_bytes_) {
        throw ApiError::invalid(fmt::format(
            "the list at $skip={} ({}) is larger than {} in all; the whole list cannot be read", skip, url,
            size_text(max_bytes_)));
    }
    hold_own(url, skip, detail::heap_block(sizeof(void*) + sizeof(std::size_t)) + sizeof(void*));  // the hash kept below
    if (!pages_.insert(std::hash<std::string_view>{}(body)).second) {
        throw ApiError::invalid(fmt::format(
            "the server sent the same page again for $skip={} ({}); it seems to ignore \"$skip\", so the whole list "
            "cannot be read",
            skip, url));
    }
}

void PagedReadGuard::check_key(const std::string& url, std::uint32_t skip, const detail::RecordKey& key) const {
    if (key.text.empty()) return;
    // Plain ids and readable ids live in separate sets, so an id never clashes with an idReadable
    // of the same text.
    const KeySet& seen = key.readable ? readable_keys_ : keys_;
    if (seen.find(key.text) == seen.end()) return;
    throw ApiError::invalid(fmt::format(
        "the server sent the record \"{}\" again for $skip={} ({}); its pages overlap, so the whole list cannot be "
        "read",
        key.text, skip, url));
}

void PagedReadGuard::remember(const std::string& url, std::uint32_t skip, const detail::RecordKey& key) {
    if (key.text.empty()) return;
    const auto [kept, added] = (key.readable ? readable_keys_ : keys_).emplace(key.text);
    // Only keys that are new to their set are charged.
    if (!added) return;
    // Its set node (a link, the text, its cached hash), its bucket, and the text's own block.
    hold_own(url, skip,
             detail::heap_block(sizeof(void*) + sizeof(std::string) + sizeof(std::size_t)) + sizeof(void*) +
                 detail::heap_bytes(*kept));
}

// budget_.take reports failure by returning false, and too_much_memory then builds the exception
// that is thrown.
void PagedReadGuard::hold(const std::string& url, std::uint32_t skip, std::uint64_t memory) {
    if (!budget_.take(memory)) throw too_much_memory(url, skip);
}

// own_memory_ tracks the guard's bookkeeping apart from the data it guards, but both draw on the
// same budget.
void PagedReadGuard::hold_own(const std::string& url, std::uint32_t skip, std::uint64_t memory) {
    own_memory_ += memory;
    hold(url, skip, memory);
}

// Builds the exception without throwing it; the message names the budget's limit.
client::MemoryBoundExceeded PagedReadGuard::too_much_memory(const std::string& url, std::uint32_t skip) const {
    return client::MemoryBoundExceeded(
        fmt::format("the list at $skip={} ({}) takes more than {} of memory in all; the whole list cannot be read",
                    skip, url, size_text(budget_.limit())));
}

}  // namespace youtrack_client::api
