#pragma once
// A small parser for absolute URLs that follows the URL Standard where tolv needs it:
// scheme, host (with its kind), port, path and origin.
#include <optional>
#include <string>
#include <string_view>

namespace youtrack_client {

enum class HostKind { None, Domain, Ipv4, Ipv6, Opaque };

struct ParsedUrl {
    std::string scheme;  // lower case
    HostKind host_kind = HostKind::None;
    std::string host;    // serialised: domains in ASCII lower case (IDNA), IPv4 dotted, IPv6 in brackets
    std::optional<unsigned> port;  // absent when not given or equal to the scheme's default
    std::string path;    // serialised path ("/" for special URLs without one)
    bool special = false;

    // "scheme://host[:port]" for http(s), ws(s) and ftp; "null" for opaque origins.
    std::string origin() const;
};

// Parses an absolute URL; nullopt when the text is not one.
std::optional<ParsedUrl> parse_url(std::string_view text);

// The serialised origin of `url`, or "null" when it has none or cannot be parsed.
std::string url_origin(std::string_view url);

}  // namespace youtrack_client
