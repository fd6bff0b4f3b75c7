/*
 * Hashes a byte string with SHA-256 through OpenSSL's one-shot EVP_Digest and returns the 32-byte
 * digest as 64 lowercase hex characters, throwing youtrack_client::Error when hashing fails.
 */
#include "platform/sha256.hpp"

#include <openssl/evp.h>

#include "youtrack_client/error.hpp"

namespace tolv::platform {

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length != 32)
        throw youtrack_client::Error("SHA-256 is not available");
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first, so byte 0xA3 becomes "a3".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0x0F];
    }
    return out;
}

}  // namespace tolv::platform
