#ifdef _WIN32
// The Windows forms: BCrypt for SHA-256, SecureZeroMemory, IdnToAscii.
#include "youtrack_client/system_services.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <array>

#include <fmt/format.h>

#include "youtrack_client/error.hpp"
#include "youtrack_client/win32.hpp"

namespace youtrack_client::system {

namespace {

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
    throw Error(fmt::format("SHA-256 is not available (status 0x{:08X})", static_cast<unsigned long>(status)));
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

void secure_wipe(void* data, std::size_t size) noexcept {
    if (data && size > 0) ::SecureZeroMemory(data, size);
}

std::optional<std::string> idn_to_ascii(const std::string& domain) {
    const std::wstring wide = win32::to_wide(domain);
    if (wide.empty()) return std::nullopt;
    const int length = static_cast<int>(wide.size());
    const int n = ::IdnToAscii(0, wide.data(), length, nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring ascii(static_cast<std::size_t>(n), L'\0');
    if (::IdnToAscii(0, wide.data(), length, ascii.data(), n) <= 0) return std::nullopt;
    std::string out = win32::to_utf8(ascii);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace youtrack_client::system
#endif
