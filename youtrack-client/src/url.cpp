/*
 * Parses absolute URLs along the lines of the URL Standard, far enough to yield scheme, host, port
 * and path, and derives origins from them. parse_url strips controls, reads the scheme, and
 * returns early for file and for non-special schemes without "//". It then splits the authority,
 * drops userinfo and a default port, and sorts the host into bracketed IPv6, opaque, domain or
 * IPv4. A domain's last label decides whether it must be an IPv4 number. Special paths get their
 * dot segments resolved, and query and fragment are dropped. resolve_youtrack_url joins a target
 * onto a base URL's origin and path without doubling the path.
 */
#include "youtrack_client/url.hpp"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include "youtrack_client/client.hpp"
#include "youtrack_client/system_services.hpp"
#include "youtrack_client/text.hpp"

namespace youtrack_client {
namespace {

std::optional<unsigned> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

// Special schemes treat a backslash as a slash, require a host (file aside) and have their paths
// normalised.
bool is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only a '%' followed by two hex digits decodes; anything else is copied as it stands, so "%41b"
// gives "Ab" while "%4" and "%zz" stay.
std::string percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// One IPv4 number part ("0x" hex, leading "0" octal, else decimal).
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int base = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        base = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        base = 8;
        part.remove_prefix(1);
    }
    // A bare "0x" counts as zero; a lone "0" stays decimal, since the octal branch needs two
    // characters.
    if (part.empty()) return 0;
    std::uint64_t v = 0;
    for (char c : part) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        // A digit outside the base fails, such as '8' in octal "08" or 'a' in decimal.
        if (d >= base) return std::nullopt;
        v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        // Capping the value keeps the next multiply from overflowing; anything above the cap could
        // not be valid in any position anyway.
        if (v > 0xFFFFFFFFull * 256) return std::nullopt;
    }
    return v;
}

// The host's labels between dots, empty ones included ("a..b." gives "a", "", "b", "").
std::vector<std::string_view> dot_labels(std::string_view host) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            parts.push_back(host.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// This decides whether a special host is meant as an IPv4 address; one trailing dot is ignored, so
// "a.1." ends in a number. dot_labels always yields at least one label.
bool ends_in_number(std::string_view host) {
    std::vector<std::string_view> parts = dot_labels(host);
    if (!parts.empty() && parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
    // Hex and octal forms count too, so "a.0x1f" ends in a number; parse_url then fails on it,
    // because "a" is no number.
    return ipv4_number(last).has_value();
}

// Parses an IPv4 host per the URL Standard; nullopt on failure.
std::optional<std::string> parse_ipv4(std::string_view host) {
    std::vector<std::string_view> parts = dot_labels(host);
    // Only one trailing empty label is dropped ("1.2.3.4."); other empty labels fail in
    // ipv4_number.
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto p : parts) {
        auto n = ipv4_number(p);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    // Every part but the last must fit in one byte.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    const std::size_t rest = 5 - numbers.size();
    std::uint64_t limit = 1;
    for (std::size_t i = 0; i < rest; ++i) limit *= 256;
    if (numbers.back() >= limit) return std::nullopt;
    std::uint64_t ipv4 = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        std::uint64_t factor = 1;
        for (std::size_t k = 0; k < 3 - i; ++k) factor *= 256;
        ipv4 += numbers[i] * factor;
    }
    return fmt::format("{}.{}.{}.{}", (ipv4 >> 24) & 255, (ipv4 >> 16) & 255, (ipv4 >> 8) & 255, ipv4 & 255);
}

// Parses and compresses an IPv6 address (without brackets); nullopt on failure.
std::optional<std::string> parse_ipv6(std::string_view in) {
    std::uint16_t address[8] = {};
    int piece = 0;
    int compress = -1;
    std::size_t i = 0;
    // A leading colon must be the start of "::".
    if (i < in.size() && in[i] == ':') {
        if (in.size() < 2 || in[1] != ':') return std::nullopt;
        i += 2;
        compress = ++piece;
    }
    while (i < in.size()) {
        if (piece == 8) return std::nullopt;
        // A colon here is the second one of a "::", because the separator after each piece is
        // consumed further down; a second "::" fails.
        if (in[i] == ':') {
            if (compress != -1) return std::nullopt;
            ++i;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        // At most four hex digits are read; a fifth reaches the check for an unexpected character
        // and fails.
        while (length < 4 && i < in.size() && std::isxdigit(static_cast<unsigned char>(in[i]))) {
            const char c = in[i];
            value = value * 16 + static_cast<unsigned>(is_digit(c) ? c - '0' : (std::tolower(c) - 'a' + 10));
            ++i;
            ++length;
        }
        // A dot means this piece began an IPv4 tail. The code steps back to its first digit and
        // parses the rest through parse_ipv4, allowing only digits and dots. It needs piece ≤ 6 so
        // that the two resulting pieces fit.
        if (i < in.size() && in[i] == '.') {
            if (length == 0 || piece > 6) return std::nullopt;
            i -= static_cast<std::size_t>(length);
            auto v4 = parse_ipv4(in.substr(i));
            if (!v4 || in.substr(i).find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
            unsigned a, b, c, d;
            if (std::sscanf(v4->c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4) return std::nullopt;
            address[piece++] = static_cast<std::uint16_t>(a * 256 + b);
            address[piece++] = static_cast<std::uint16_t>(c * 256 + d);
            i = in.size();
            break;
        }
        if (i < in.size() && in[i] == ':') {
            ++i;
            // A single trailing colon fails.
            if (i >= in.size()) return std::nullopt;
        } else if (i < in.size()) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    // The pieces after the compression swap to the end, leaving zeros in the gap. In "1::2", the
    // array [1,2,0,…] with compress 1 becomes [1,0,0,0,0,0,0,2]. Without "::", exactly eight
    // pieces are required.
    if (compress != -1) {
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    // Serialise with the longest run of zeros (length > 1) compressed.
    int best = -1, best_len = 0;
    // The first longest run of at least two zero pieces wins, since ties do not replace it. For
    // [1,0,0,0,0,0,0,2], best is 1 and the text is "1::2".
    for (int k = 0; k < 8;) {
        if (address[k] != 0) {
            ++k;
            continue;
        }
        int j = k;
        while (j < 8 && address[j] == 0) ++j;
        if (j - k > best_len && j - k > 1) best = k, best_len = j - k;
        k = j;
    }
    std::string out;
    bool ignore0 = false;
    for (int k = 0; k < 8; ++k) {
        // Zeros inside the compressed run are skipped; the first nonzero piece after it ends the
        // skipping.
        if (ignore0 && address[k] == 0) continue;
        ignore0 = false;
        if (k == best) {
            out += k == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        out += fmt::format("{:x}", address[k]);
        if (k != 7) out += ":";
    }
    return out;
}

// Pure ASCII is only lowercased; other input goes through system::idn_to_ascii, and a missing or
// empty result fails parse_url.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
    bool ascii = true;
    for (unsigned char c : domain) ascii = ascii && c < 0x80;
    if (ascii) return ascii_lower(domain);
    return system::idn_to_ascii(domain);
}

// This is checked after percent-decoding and conversion, so an escaped "%2F" cannot put a slash
// into a host.
bool forbidden_domain_code_point(unsigned char c) {
    return c <= 0x20 || c == '#' || c == '%' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' ||
           c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|' || c == 0x7F;
}

// Controls, each non-ASCII byte, space and the path's reserved characters become uppercase
// escapes, so a space gives "%20" and a two-byte UTF-8 character gives two escapes.
std::string encode_path_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' ||
        c == '{' || c == '}')
        return fmt::format("%{:02X}", u);
    return std::string(1, c);
}

// Splits on slashes (and backslashes for special schemes), encodes each segment and resolves "."
// and ".." in any case mix of their %2e forms. A dot segment at the end leaves an empty last
// segment, so "/a/b/../c/." gives "/a/c/", and ".." at the root stays "/".
std::string serialise_path(std::string_view raw, bool special) {
    std::vector<std::string> segments;
    std::size_t i = 0;
    // Only the first leading slash is skipped, so "//x" keeps an empty first segment.
    if (!raw.empty() && (raw[0] == '/' || (special && raw[0] == '\\'))) i = 1;
    std::string segment;
    auto flush = [&](bool last) {
        const std::string lower = ascii_lower(segment);
        if (lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e") {
            if (!segments.empty()) segments.pop_back();
            if (last) segments.emplace_back();
        } else if (lower == "." || lower == "%2e") {
            if (last) segments.emplace_back();
        } else {
            segments.push_back(segment);
        }
        segment.clear();
    };
    for (; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '/' || (special && c == '\\')) flush(false);
        else segment += encode_path_char(c);
    }
    flush(true);
    std::string out;
    for (const auto& s : segments) out += "/" + s;
    return out.empty() ? "/" : out;
}

}  // namespace

// The port appears only when parse_url kept it, that is, when it is not the scheme's default; file
// and non-special schemes give "null".
std::string ParsedUrl::origin() const {
    if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp") {
        std::string o = scheme + "://" + host;
        if (port) o += ":" + std::to_string(*port);
        return o;
    }
    return "null";
}

std::optional<ParsedUrl> parse_url(std::string_view input) {
    // Leading and trailing C0 controls and spaces are stripped; tabs and newlines removed.
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
    std::string text;
    for (char c : input)
        if (c != '\t' && c != '\n' && c != '\r') text.push_back(c);

    // Only absolute URLs parse: "/a" fails, and "localhost:8080" reads as scheme "localhost" with
    // the opaque path "8080".
    if (text.empty() || !is_alpha(text[0])) return std::nullopt;
    std::size_t i = 0;
    while (i < text.size() && (is_alpha(text[i]) || is_digit(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
        ++i;
    if (i >= text.size() || text[i] != ':') return std::nullopt;
    ParsedUrl url;
    url.scheme = ascii_lower(std::string_view(text).substr(0, i));
    url.special = is_special(url.scheme);
    std::string_view rest = std::string_view(text).substr(i + 1);
    // Query and fragment are not kept.
    const auto cut = rest.find_first_of("?#");
    std::string_view before_query = rest.substr(0, cut);

    auto is_slash = [&](char c) { return c == '/' || (url.special && c == '\\'); };
    if (url.special) {
        // A file URL's host is not split out: everything before the query is treated as path.
        if (url.scheme == "file") {
            url.host_kind = HostKind::None;
            url.path = serialise_path(before_query, true);
            return url;
        }
        while (!before_query.empty() && is_slash(before_query.front())) before_query.remove_prefix(1);
    } else {
        if (before_query.size() < 2 || before_query[0] != '/' || before_query[1] != '/') {
            url.path = std::string(before_query);
            return url;  // opaque path, no host
        }
        before_query.remove_prefix(2);
    }
    std::size_t end = 0;
    while (end < before_query.size() && !is_slash(before_query[end])) ++end;
    std::string_view authority = before_query.substr(0, end);
    std::string_view path = before_query.substr(end);
    // Userinfo is cut at the last '@', so "a@b@h" leaves host h.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

    std::string_view host_text = authority;
    std::string_view port_text;
    // A bracketed host ends at the first ']'; anything after it must be ":port".
    if (!authority.empty() && authority[0] == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host_text = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return std::nullopt;
            port_text = after.substr(1);
        }
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        host_text = authority.substr(0, colon);
        port_text = authority.substr(colon + 1);
    }
    if (!port_text.empty()) {
        unsigned long port = 0;
        for (char c : port_text) {
            if (!is_digit(c)) return std::nullopt;
            port = port * 10 + static_cast<unsigned long>(c - '0');
            if (port > 65535) return std::nullopt;
        }
        if (default_port(url.scheme) != port) url.port = static_cast<unsigned>(port);
    }

    if (host_text.empty()) {
        if (url.special) return std::nullopt;
        url.host_kind = HostKind::None;
    } else if (host_text.front() == '[') {
        if (host_text.back() != ']') return std::nullopt;
        auto v6 = parse_ipv6(host_text.substr(1, host_text.size() - 2));
        if (!v6) return std::nullopt;
        url.host_kind = HostKind::Ipv6;
        url.host = "[" + *v6 + "]";
    } else if (!url.special) {
        url.host_kind = HostKind::Opaque;
        url.host = std::string(host_text);
    } else {
        // For "example.123", the last label is a number, so parse_ipv4 runs, fails on "example",
        // and the whole URL fails.
        const std::string decoded = percent_decode(host_text);
        auto ascii = domain_to_ascii(decoded);
        if (!ascii || ascii->empty()) return std::nullopt;
        for (unsigned char c : *ascii)
            if (forbidden_domain_code_point(c)) return std::nullopt;
        if (ends_in_number(*ascii)) {
            auto v4 = parse_ipv4(*ascii);
            if (!v4) return std::nullopt;
            url.host_kind = HostKind::Ipv4;
            url.host = *v4;
        } else {
            url.host_kind = HostKind::Domain;
            url.host = *ascii;
        }
    }
    // Non-special paths stay exactly as written.
    url.path = url.special ? serialise_path(path, true) : std::string(path);
    return url;
}

std::string url_origin(std::string_view url) {
    auto parsed = parse_url(url);
    // An unparsable URL gets the same "null" that file URLs get.
    return parsed ? parsed->origin() : "null";
}

namespace client {

std::string resolve_youtrack_url(std::string_view base, std::string_view target) {
    if (target.starts_with("http://") || target.starts_with("https://")) return std::string(target);
    const std::string rel = target.starts_with("/") ? std::string(target) : "/" + std::string(target);
    auto parsed = parse_url(base);
    if (!parsed) return std::string(base) + rel;
    const std::string origin = parsed->origin();
    std::string path = parsed->path;
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (path.empty() || rel == path || rel.starts_with(path + "/")) return origin + rel;
    return origin + path + rel;
}

}  // namespace client
}  // namespace youtrack_client
