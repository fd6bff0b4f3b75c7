// The POSIX forms: OpenSSL's cleanse for wiping, libidn2 for international domain names, the
// C library's UTF-8 tables for lower-casing.
#include "youtrack_client/system_services.hpp"

#include <locale.h>
#include <wctype.h>

#include <idn2.h>
#include <openssl/crypto.h>

#include "youtrack_client/text.hpp"

namespace youtrack_client::system {

void secure_wipe(void* data, std::size_t size) noexcept {
    if (data && size > 0) OPENSSL_cleanse(data, size);
}

std::optional<std::string> idn_to_ascii(const std::string& domain) {
    char* out = nullptr;
    const int rc = idn2_to_ascii_8z(domain.c_str(), &out, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    if (rc != IDN2_OK) {
        if (out) idn2_free(out);
        return std::nullopt;
    }
    std::string result = ascii_lower(out);
    idn2_free(out);
    return result;
}

char32_t unicode_lower(char32_t c) noexcept {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 == static_cast<locale_t>(nullptr)) return c;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
}

}  // namespace youtrack_client::system
