#pragma once
// Services the operating system (or a system library) provides: a SHA-256 digest, wiping memory
// that held a secret, and the ASCII form of an international domain name. Each platform has one
// implementation behind these functions.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace youtrack_client::system {

// The SHA-256 digest of `bytes` as 64 lower-case hex digits. Throws youtrack_client::Error when
// the system cannot compute it.
std::string sha256_hex(std::string_view bytes);

// Overwrites `size` bytes at `data` with zeros in a way the compiler cannot drop.
void secure_wipe(void* data, std::size_t size) noexcept;

// The ASCII (punycode) form of a domain name that holds non-ASCII characters, lower-cased;
// nothing when the name is not a valid international domain name.
std::optional<std::string> idn_to_ascii(const std::string& domain);

}  // namespace youtrack_client::system
