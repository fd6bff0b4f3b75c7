#ifdef _WIN32
// The process environment on Windows, read through the wide API so that values outside the
// active code page arrive intact, as UTF-8.
#include "youtrack_client/env.hpp"

#include <windows.h>

#include "youtrack_client/win32.hpp"

namespace youtrack_client {

const Env& Env::process() {
    static const Env env([](const std::string& name) -> std::optional<std::string> {
        const std::wstring wide_name = win32::to_wide(name);
        std::wstring value(64, L'\0');
        for (;;) {
            ::SetLastError(ERROR_SUCCESS);
            const DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
            if (n == 0) {
                if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
                return std::string();  // set, but empty
            }
            if (n < value.size()) {
                value.resize(n);
                return win32::to_utf8(value);
            }
            value.resize(n);  // n counts the terminating null when the buffer was too small
        }
    });
    return env;
}

}  // namespace youtrack_client
#endif
