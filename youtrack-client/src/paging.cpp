#include "youtrack_client/paging.hpp"

#include <fmt/format.h>

namespace youtrack_client::api {
namespace {

std::string size_text(std::uint64_t bytes) {
    constexpr std::uint64_t mib = 1024 * 1024, gib = 1024 * mib;
    if (bytes >= gib && bytes % gib == 0) return fmt::format("{} GiB", bytes / gib);
    if (bytes >= mib && bytes % mib == 0) return fmt::format("{} MiB", bytes / mib);
    return fmt::format("{} bytes", bytes);
}

}  // namespace

std::string page_path(std::string_view path, std::uint32_t top, std::uint32_t skip) {
    const char separator = path.find('?') == std::string_view::npos ? '?' : '&';
    return fmt::format("{}{}$top={}&$skip={}", path, separator, top, skip);
}

namespace detail {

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

void PagedReadGuard::check_body(const std::string& url, std::uint32_t skip, std::string_view body) {
    total_bytes_ += body.size();
    if (total_bytes_ > max_bytes_) {
        throw ApiError::invalid(fmt::format(
            "the list at $skip={} ({}) is larger than {} in all; the whole list cannot be read", skip, url,
            size_text(max_bytes_)));
    }
    if (!pages_.insert(std::hash<std::string_view>{}(body)).second) {
        throw ApiError::invalid(fmt::format(
            "the server sent the same page again for $skip={} ({}); it seems to ignore \"$skip\", so the whole list "
            "cannot be read",
            skip, url));
    }
}

void PagedReadGuard::check_key(const std::string& url, std::uint32_t skip, const detail::RecordKey& key) const {
    if (key.text.empty()) return;
    const KeySet& seen = key.readable ? readable_keys_ : keys_;
    if (seen.find(key.text) == seen.end()) return;
    throw ApiError::invalid(fmt::format(
        "the server sent the record \"{}\" again for $skip={} ({}); its pages overlap, so the whole list cannot be "
        "read",
        key.text, skip, url));
}

void PagedReadGuard::remember(const detail::RecordKey& key) {
    if (key.text.empty()) return;
    (key.readable ? readable_keys_ : keys_).emplace(key.text);
}

}  // namespace youtrack_client::api
