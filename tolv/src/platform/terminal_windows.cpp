#ifdef _WIN32
// The console on Windows: its width, and a password prompt with echo off.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <iostream>

#include "platform/terminal.hpp"
#include "youtrack_client/error.hpp"
#include "youtrack_client/win32.hpp"

namespace tolv::platform {

namespace {

bool is_console(HANDLE h) {
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

// The console input whose mode the prompt changed, for the Ctrl-C handler to restore: the
// handler runs on a thread of its own while the prompt waits for input.
std::atomic<HANDLE> prompt_input{nullptr};
std::atomic<DWORD> prompt_saved_mode{0};

BOOL WINAPI restore_on_interrupt(DWORD) {
    if (HANDLE in = prompt_input.exchange(nullptr)) ::SetConsoleMode(in, prompt_saved_mode.load());
    return FALSE;  // the next handler decides how the program ends
}

// Echo off for as long as it lives, on every way out (an error, Ctrl-C).
class EchoOff {
public:
    explicit EchoOff(HANDLE in) : in_(in) {
        active_ = ::GetConsoleMode(in_, &saved_) != 0;
        if (!active_) return;
        prompt_saved_mode = saved_;
        prompt_input = in_;
        ::SetConsoleCtrlHandler(restore_on_interrupt, TRUE);
        ::SetConsoleMode(in_, (saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
    }
    ~EchoOff() {
        if (!active_) return;
        if (prompt_input.exchange(nullptr)) ::SetConsoleMode(in_, saved_);
        ::SetConsoleCtrlHandler(restore_on_interrupt, FALSE);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    HANDLE in_;
    DWORD saved_ = 0;
    bool active_ = false;
};

struct ConsoleHandle {
    HANDLE h;
    ~ConsoleHandle() {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
};

void write_console(HANDLE out, std::wstring_view text) {
    DWORD written = 0;
    if (out != INVALID_HANDLE_VALUE) ::WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string read_console_line(HANDLE in, HANDLE out) {
    std::wstring line;
    wchar_t buffer[256];
    std::string result;
    try {
        EchoOff echo_off(in);
        for (;;) {
            DWORD n = 0;
            if (!::ReadConsoleW(in, buffer, static_cast<DWORD>(std::size(buffer)), &n, nullptr)) {
                throw youtrack_client::win32::system_error(::GetLastError());
            }
            if (n == 0) {
                if (line.empty()) throw youtrack_client::Error("end of input before a line was read");
                break;
            }
            line.append(buffer, n);
            if (line.find(L'\n') != std::wstring::npos) break;
        }
    } catch (...) {
        ::SecureZeroMemory(buffer, sizeof buffer);
        ::SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
        write_console(out, L"\r\n");
        throw;
    }
    // With echo off the console did not show the line end either.
    write_console(out, L"\r\n");
    line.resize(std::min(line.find(L'\n'), line.size()));
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    result = youtrack_client::win32::to_utf8(line);
    ::SecureZeroMemory(buffer, sizeof buffer);
    ::SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
    return result;
}

}  // namespace

std::optional<std::size_t> stdout_terminal_width() {
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(out, &info)) return std::nullopt;
    int width = info.srWindow.Right - info.srWindow.Left + 1;
    // Without escape sequences on, the console wraps as soon as the last column is written, so
    // a line that filled the width would be followed by an empty one: leave that column free.
    DWORD mode = 0;
    if (::GetConsoleMode(out, &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) --width;
    if (width <= 0) return std::nullopt;
    return static_cast<std::size_t>(width);
}

bool stdin_is_terminal() { return is_console(::GetStdHandle(STD_INPUT_HANDLE)); }

std::string read_secret_line(const std::string& prompt) {
    // The prompt goes to the console directly: what the program wrote before it shows first.
    std::cout.flush();
    std::cerr.flush();
    // Without a console (a script piping the token in) one line of standard input is the answer.
    if (!stdin_is_terminal()) {
        std::string line;
        if (!std::getline(std::cin, line)) throw youtrack_client::Error("end of input before a line was read");
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
    ConsoleHandle in{::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr)};
    ConsoleHandle out{::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr)};
    const HANDLE input = in.h != INVALID_HANDLE_VALUE ? in.h : ::GetStdHandle(STD_INPUT_HANDLE);
    write_console(out.h, youtrack_client::win32::to_wide(prompt));
    return read_console_line(input, out.h);
}

}  // namespace tolv::platform
#endif
