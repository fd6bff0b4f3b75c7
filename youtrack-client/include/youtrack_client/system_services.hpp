#pragma once
// Services the operating system (or a system library) provides: wiping memory that held a
// secret, the ASCII form of an international domain name, and lower-casing beyond ASCII. Each platform has one
// implementation behind these functions.
#include <cstddef>
#include <optional>
#include <string>

namespace youtrack_client::system {

// Overwrites `size` bytes at `data` with zeros in a way the compiler cannot drop.
void secure_wipe(void* data, std::size_t size) noexcept;

// The ASCII (punycode) form of a domain name that holds non-ASCII characters, lower-cased;
// nothing when the name is not a valid international domain name.
std::optional<std::string> idn_to_ascii(const std::string& domain);

// The simple lower-case form of the code point `c` by the system's Unicode tables; `c` itself
// when it has none or the tables are missing.
char32_t unicode_lower(char32_t c) noexcept;

}  // namespace youtrack_client::system
