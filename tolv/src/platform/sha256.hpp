#pragma once
// SHA-256 digests: the article files' record of the content the service had, and the check of
// a downloaded update against its published checksum.
#include <string>
#include <string_view>

namespace tolv::platform {

// The SHA-256 of the bytes as 64 lower-case hexadecimal digits. Fails with "SHA-256 is not
// available" when the system's crypto library cannot compute it.
std::string sha256_hex(std::string_view bytes);

}  // namespace tolv::platform
