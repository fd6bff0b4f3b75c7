/*
 * Windows versions of wiping, IDN to ASCII conversion and lower-casing, compiled only under
 * _WIN32.
 */
#ifdef _WIN32
// The Windows forms: SecureZeroMemory, IdnToAscii, the invariant locale's lower-casing.
#include "youtrack_client/system_services.hpp"

#include <windows.h>

#include "youtrack_client/win32.hpp"

namespace youtrack_client::system {

void secure_wipe(void* data, std::size_t size) noexcept {
    // A null pointer or a zero size does nothing.
    if (data && size > 0) ::SecureZeroMemory(data, size);
}

std::optional<std::string> idn_to_ascii(const std::string& domain) {
    const std::wstring wide = win32::to_wide(domain);
    // An empty wide string, whether from empty input or from the conversion, gives nullopt.
    if (wide.empty()) return std::nullopt;
    const int length = static_cast<int>(wide.size());
    // The first call, with a null buffer, asks for the needed length and the second fills the
    // buffer. Because an explicit length is passed, no terminator is counted or written.
    const int n = ::IdnToAscii(0, wide.data(), length, nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring ascii(static_cast<std::size_t>(n), L'\0');
    if (::IdnToAscii(0, wide.data(), length, ascii.data(), n) <= 0) return std::nullopt;
    std::string out = win32::to_utf8(ascii);
    // Only ASCII letters are lowered; after IdnToAscii the output should be ASCII.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

char32_t unicode_lower(char32_t c) noexcept {
    wchar_t in[2];
    int length = 1;
    // LCMapStringEx works on UTF-16, so a code point above the BMP is split into a surrogate pair;
    // U+10400 becomes D801 DC00.
    if (c >= 0x10000 && c <= 0x10FFFF) {
        in[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        in[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        length = 2;
    } else if (c < 0xD800 || (c > 0xDFFF && c < 0x10000)) {
        in[0] = static_cast<wchar_t>(c);
    } else {
        // Lone surrogate values and values above 0x10FFFF come back unchanged.
        return c;
    }
    wchar_t out[2];
    const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, in, length, out, 2, nullptr, nullptr, 0);
    // The mapping is accepted only as one non-surrogate unit or as a well-formed pair; any other
    // result falls back to `c`.
    if (n == 1 && (out[0] < 0xD800 || out[0] > 0xDFFF)) return out[0];
    if (n == 2 && out[0] >= 0xD800 && out[0] <= 0xDBFF && out[1] >= 0xDC00 && out[1] <= 0xDFFF)
        return 0x10000 + ((static_cast<char32_t>(out[0]) - 0xD800) << 10) + (static_cast<char32_t>(out[1]) - 0xDC00);
    return c;
}

}  // namespace youtrack_client::system
#endif
