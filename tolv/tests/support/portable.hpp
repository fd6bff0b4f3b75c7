#pragma once
// Small things the C libraries of Linux and Windows name differently: changing the test
// process's own environment, and a calendar time read as UTC.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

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

}  // namespace tolv::testing
