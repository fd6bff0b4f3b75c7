#pragma once
// Small things Linux and Windows name or do differently: changing the test process's own
// environment, a calendar time read as UTC, the texts of system errors, what arguments carry
// and whether the test may make symbolic links.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "youtrack_client/error.hpp"
#ifdef _WIN32
#include "youtrack_client/win32.hpp"
#endif

namespace tolv::testing {

// Sets (or, given nothing, removes) a variable of this process's environment and lets the C
// library's time functions see a changed TZ.
inline void set_process_env(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value ? value->c_str() : "");  // an empty value removes it
    _tzset();
#else
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
    ::tzset();
#endif
}

// The instant of a broken-down time read as UTC.
inline std::time_t utc_time(std::tm& tm) {
#ifdef _WIN32
    return _mkgmtime(&tm);
#else
    return ::timegm(&tm);
#endif
}

// The program's text for a failed system call: `posix` is the errno value Linux gives, `windows`
// the system error code Windows gives for the same failure. Each system words it its own way.
inline std::string os_error_text(int posix, unsigned long windows) {
#ifdef _WIN32
    (void)posix;
    return youtrack_client::win32::system_error(windows).message();
#else
    (void)windows;
    return youtrack_client::os_error(posix).message();
#endif
}

// System error codes of Windows, for os_error_text.
namespace windows_error {
inline constexpr unsigned long file_not_found = 2;
inline constexpr unsigned long path_not_found = 3;
inline constexpr unsigned long access_denied = 5;
inline constexpr unsigned long file_exists = 80;
inline constexpr unsigned long bad_exe_format = 193;
inline constexpr unsigned long internal_error = 1359;
}  // namespace windows_error

// The file name ending of executables.
#ifdef _WIN32
inline constexpr const char* kExecutableSuffix = ".exe";
#else
inline constexpr const char* kExecutableSuffix = "";
#endif

// Whether a program's arguments are bytes, as on POSIX systems. On Windows they are read from
// the wide command line and reach the program as UTF-8 always: no argument can carry bytes
// that are not.
#ifdef _WIN32
inline constexpr bool kByteArguments = false;
#else
inline constexpr bool kByteArguments = true;
#endif

// Whether this test process may make symbolic links. Always on Linux; on Windows it takes a
// privilege (or developer mode), and Wine makes none.
inline bool can_make_symlinks() {
#ifdef _WIN32
    static const bool allowed = [] {
        std::random_device random;
        const auto dir = std::filesystem::temp_directory_path() / ("tolv-link-probe-" + std::to_string(random()));
        std::error_code ec;
        std::filesystem::create_directory(dir, ec);
        std::filesystem::create_symlink(dir / "target", dir / "link", ec);
        const bool made = !ec;
        std::filesystem::remove_all(dir, ec);
        return made;
    }();
    return allowed;
#else
    return true;
#endif
}

}  // namespace tolv::testing
