/*
 * Produces the same lowercase hex SHA-256 on Windows builds only. It opens the SHA-256 provider,
 * creates a hash object on it, feeds the input in pieces, finishes into a 32-byte array and
 * hex-encodes that array. Any BCrypt call that fails throws youtrack_client::Error carrying its
 * status.
 */
#ifdef _WIN32
// SHA-256 through the system's BCrypt.
#include "platform/sha256.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "youtrack_client/error.hpp"

namespace tolv::platform {

namespace {

// These own the provider and hash handles, so both are released on every way out, including the
// throws from digest_failed. hash is declared after algorithm and is therefore destroyed first.
struct AlgorithmHandle {
    BCRYPT_ALG_HANDLE handle = nullptr;
    ~AlgorithmHandle() {
        if (handle) ::BCryptCloseAlgorithmProvider(handle, 0);
    }
};

struct HashHandle {
    BCRYPT_HASH_HANDLE handle = nullptr;
    ~HashHandle() {
        if (handle) ::BCryptDestroyHash(handle);
    }
};

[[noreturn]] void digest_failed(NTSTATUS status) {
    throw youtrack_client::Error(fmt::format("SHA-256 is not available (status 0x{:08X})", static_cast<unsigned long>(status)));
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
    AlgorithmHandle algorithm;
    NTSTATUS status = ::BCryptOpenAlgorithmProvider(&algorithm.handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (!BCRYPT_SUCCESS(status)) digest_failed(status);
    HashHandle hash;
    status = ::BCryptCreateHash(algorithm.handle, &hash.handle, nullptr, 0, nullptr, 0, 0);
    if (!BCRYPT_SUCCESS(status)) digest_failed(status);
    // BCryptHashData takes at most 4 GiB at a time.
    constexpr std::size_t chunk = 1u << 30;
    // Empty input skips the loop and yields the digest of no bytes. A 2.5 GiB input goes in as
    // pieces of 1, 1 and 0.5 GiB.
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        const std::size_t n = std::min(chunk, bytes.size() - at);
        status = ::BCryptHashData(hash.handle, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + at)),
                                  static_cast<ULONG>(n), 0);
        if (!BCRYPT_SUCCESS(status)) digest_failed(status);
    }
    std::array<unsigned char, 32> digest{};
    status = ::BCryptFinishHash(hash.handle, digest.data(), static_cast<ULONG>(digest.size()), 0);
    if (!BCRYPT_SUCCESS(status)) digest_failed(status);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (unsigned char b : digest) {
        out += hex[b >> 4];
        out += hex[b & 0x0F];
    }
    return out;
}

}  // namespace tolv::platform
#endif
