/*
 * Converts text between UTF-8 and the UTF-16 wide strings the Windows API takes, turns system
 * error codes into Error values that carry the system's message and the code, and reads the
 * process command line as UTF-8 arguments. Each conversion calls the API twice: once with no
 * buffer to learn the length, then again to fill a string of exactly that size. Buffers that the
 * system allocates are released with LocalFree after they have been copied.
 */
#ifdef _WIN32
#include "youtrack_client/win32.hpp"

#include <windows.h>
#include <shellapi.h>

#include <fmt/format.h>

namespace youtrack_client::win32 {

std::wstring to_wide(std::string_view utf8) {
    // Empty input returns early, so the API is never given a zero length.
    if (utf8.empty()) return {};
    // The length is passed explicitly, so the input needs no terminator and the output gets none.
    const int size = static_cast<int>(utf8.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), n);
    return out;
}

std::string to_utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

Error system_error(unsigned long code) {
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text itself, so the address of
    // the pointer goes in as the buffer argument; IGNORE_INSERTS leaves placeholders unexpanded.
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (n > 0 && text) message = to_utf8(std::wstring_view(text, n));
    if (text) ::LocalFree(text);
    // The system's texts end in a line break.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) message.pop_back();
    // A code with no system text still yields "Unknown error (os error N)".
    if (message.empty()) message = "Unknown error";
    return Error(fmt::format("{} (os error {})", message, code));
}

void throw_system_error(std::string context, unsigned long code) {
    // The system error becomes the nested cause, and the caller's context is the outer message.
    throw Error(std::move(context), std::make_exception_ptr(system_error(code)));
}

std::vector<std::string> utf8_arguments() {
    int count = 0;
    wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // GetLastError is read at once, before any other call can overwrite it.
    if (!args) throw system_error(::GetLastError());
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back(to_utf8(args[i]));
    ::LocalFree(args);
    return out;
}

}  // namespace youtrack_client::win32
#endif
