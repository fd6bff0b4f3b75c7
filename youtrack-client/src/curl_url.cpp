/*
 * Wraps one libcurl URL handle and gives its parts back as owned strings, lower-cased where they
 * will be compared. The constructor parses once and records the result in ok_. Every getter goes
 * through part(), which answers nothing after a failed parse, so a bad URL gives empty results
 * rather than errors. origin() joins scheme, ASCII host, zone and port into one key that two
 * readings of the same place share.
 */
#include "curl_url.hpp"

#include "youtrack_client/text.hpp"

namespace youtrack_client {

CurlUrl::CurlUrl(const std::string& text) : url_(curl_url(), curl_url_cleanup) {
    // CURLU_NON_SUPPORT_SCHEME lets a scheme that libcurl was not built for still parse.
    // CURLU_PATH_AS_IS keeps dot segments, so this reading matches the one the request gets.
    ok_ = url_ && curl_url_set(url_.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) ==
                      CURLUE_OK;
}

std::optional<std::string> CurlUrl::part(CURLUPart which, unsigned flags) const {
    char* text = nullptr;
    // The text libcurl allocates must be released with curl_free, so it is copied into a
    // std::string first.
    if (!ok_ || curl_url_get(url_.get(), which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string value(text);
    curl_free(text);
    return value;
}

std::optional<std::string> CurlUrl::scheme() const {
    const auto value = part(CURLUPART_SCHEME, 0);
    if (!value) return std::nullopt;
    return ascii_lower(*value);
}

std::optional<std::string> CurlUrl::host() const {
    const auto value = part(CURLUPART_HOST, 0);
    if (!value || value->empty()) return std::nullopt;
    return ascii_lower(*value);
}

std::optional<std::string> CurlUrl::origin() const {
    const auto scheme = part(CURLUPART_SCHEME, 0);
    const auto host = part(CURLUPART_HOST, CURLU_PUNYCODE);
    const auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || host->empty() || !port) return std::nullopt;
    std::string origin = ascii_lower(*scheme) + "://" + ascii_lower(*host);
    // Link-local addresses name a different machine on each interface.
    if (const auto zone = part(CURLUPART_ZONEID, 0)) origin += "%" + *zone;
    return origin + ":" + *port;
}

}  // namespace youtrack_client
