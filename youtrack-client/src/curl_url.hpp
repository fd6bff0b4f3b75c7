#pragma once
// A URL as libcurl reads it. Where a request goes and whether it may carry the token are both
// decided from one such reading, so no second parser can disagree about the host.
// Private to the client library.
#include <memory>
#include <optional>
#include <string>

#include <curl/curl.h>

namespace youtrack_client {

class CurlUrl {
public:
    // Reads `text` as libcurl does for a request (dot segments kept as written).
    explicit CurlUrl(const std::string& text);

    // False when libcurl refuses the text as a URL.
    bool ok() const noexcept { return ok_; }
    // The parsed URL, for CURLOPT_CURLU; null unless ok().
    CURLU* handle() const noexcept { return ok_ ? url_.get() : nullptr; }
    // "scheme://host:port" in lower case, the port always written, a non-ASCII host in its
    // ASCII form and an IPv6 zone kept; nothing when the URL has no host or cannot be read.
    std::optional<std::string> origin() const;
    // The scheme in lower case; nothing when the URL cannot be read.
    std::optional<std::string> scheme() const;
    // The host as libcurl connects to it (IPv4 in dotted form, IPv6 in brackets), in lower
    // case; nothing when the URL has none or cannot be read.
    std::optional<std::string> host() const;

private:
    std::optional<std::string> part(CURLUPart which, unsigned flags) const;
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url_;
    bool ok_ = false;
};

}  // namespace youtrack_client
