#include "youtrack_client/paging.hpp"

#include <fmt/format.h>

namespace youtrack_client::api {
namespace {

// The record's identity within its collection: its "id", else its "idReadable" (issue lists
// ask for no "id"), each tagged so that the two never match each other; empty when it has
// neither as text.
std::string record_key(json::Reader& reader) {
    std::string id, readable, key;
    reader.begin_object();
    while (reader.next_key(key)) {
        if ((key == "id" || key == "idReadable") && reader.peek() == json::Reader::Kind::String) {
            (key == "id" ? id : readable) = reader.read_string();
        } else {
            reader.skip_value();
        }
    }
    if (!id.empty()) return "i" + id;
    if (!readable.empty()) return "r" + readable;
    return {};
}

// The identities of the records of a page, in order; what cannot be read as an array of
// records is left to the decoder, which reports it properly.
std::vector<std::string> record_keys(std::string_view body) {
    std::vector<std::string> keys;
    try {
        json::Reader reader(body);
        if (reader.peek() != json::Reader::Kind::Array) return keys;
        reader.begin_array();
        while (reader.next_element()) {
            if (reader.peek() != json::Reader::Kind::Object) {
                reader.skip_value();
                continue;
            }
            if (std::string key = record_key(reader); !key.empty()) keys.push_back(std::move(key));
        }
    } catch (const json::JsonError&) {
    }
    return keys;
}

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

void PagedReadGuard::check(const std::string& url, std::uint32_t skip, std::string_view body) {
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
    std::vector<std::string> keys = record_keys(body);
    for (const auto& key : keys) {
        if (records_.contains(key)) {
            throw ApiError::invalid(fmt::format(
                "the server sent the record \"{}\" again for $skip={} ({}); its pages overlap, so the whole list "
                "cannot be read",
                std::string_view(key).substr(1), skip, url));
        }
    }
    for (auto& key : keys) records_.insert(std::move(key));
}

}  // namespace youtrack_client::api
