// Fuzzes the URL parser that decides origins (which requests may carry the token).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "youtrack_client/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = youtrack_client::parse_url(text);
    const std::string origin = youtrack_client::url_origin(text);
    if (!parsed) {
        if (origin != "null") std::abort();  // an origin for something that is not a URL
        return 0;
    }
    if (parsed->origin() != origin) std::abort();
    // An origin, once serialised, names itself.
    if (origin != "null" && youtrack_client::url_origin(origin) != origin) std::abort();
    return 0;
}
