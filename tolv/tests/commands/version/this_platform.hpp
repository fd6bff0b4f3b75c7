#pragma once
// The registry asset that holds a build for the platform the tests run on.

namespace tolv::testing {

#if defined(_WIN32)
inline constexpr const char* kThisPlatformAsset = "tolv-windows-x86_64.exe";
#else
inline constexpr const char* kThisPlatformAsset = "tolv-linux-x86_64";
#endif

}  // namespace tolv::testing
