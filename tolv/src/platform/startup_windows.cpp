#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/console_stream.hpp"
#include "platform/startup.hpp"
#include "youtrack_client/win32.hpp"

namespace tolv::platform {

namespace {

UINT saved_output_code_page = 0;
UINT saved_input_code_page = 0;

// A standard output stream that is a console: written in UTF-16, since the console shows bytes
// of a character that arrive in writes of their own as garbage, and with escape sequences
// turned on for the colours of log lines.
struct ConsoleOutput {
    HANDLE handle = nullptr;
    DWORD saved_mode = 0;
    bool mode_changed = false;
    ConsoleStreamBuf* buffer = nullptr;  // kept to the very end: the streams flush at exit
};

ConsoleOutput console_stdout;
ConsoleOutput console_stderr;

// Writes all of `text` to the console, in pieces small enough for any console and never
// between the two halves of a surrogate pair.
bool write_console(HANDLE console, std::u16string_view text) {
    constexpr std::size_t kPiece = 8192;
    while (!text.empty()) {
        std::size_t n = std::min(text.size(), kPiece);
        if (n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
        DWORD written = 0;
        if (!::WriteConsoleW(console, text.data(), static_cast<DWORD>(n), &written, nullptr) || written == 0) return false;
        text.remove_prefix(std::min<std::size_t>(written, n));
    }
    return true;
}

void take_over_console(DWORD which, std::ostream& stream, ConsoleOutput& output) {
    const HANDLE handle = ::GetStdHandle(which);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return;
    output.handle = handle;
    output.saved_mode = mode;
    // Escape sequences are then the console's to act on; it also stops wrapping at the last
    // column, so a line that fills the width exactly is followed by no empty line. Line feeds
    // keep returning the cursor to the start of the line.
    const DWORD wanted = (mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) &
                         ~static_cast<DWORD>(DISABLE_NEWLINE_AUTO_RETURN);
    if (wanted != mode && ::SetConsoleMode(handle, wanted)) output.mode_changed = true;
    stream.flush();
    output.buffer = new ConsoleStreamBuf([handle](std::u16string_view text) { return write_console(handle, text); });
    stream.rdbuf(output.buffer);
}

// The console's code pages and modes belong to the console, which the shell shares: they are
// put back.
void restore_console() {
    if (saved_output_code_page) ::SetConsoleOutputCP(saved_output_code_page);
    if (saved_input_code_page) ::SetConsoleCP(saved_input_code_page);
    for (const ConsoleOutput* output : {&console_stdout, &console_stderr}) {
        if (output->mode_changed) ::SetConsoleMode(output->handle, output->saved_mode);
    }
}

// What is still held for a console goes out while its escape sequences still take effect.
void finish_console_output() {
    std::cout.flush();
    std::cerr.flush();
    if (console_stdout.buffer) console_stdout.buffer->finish();
    if (console_stderr.buffer) console_stderr.buffer->finish();
    restore_console();
}

BOOL WINAPI end_on_interrupt(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    // This runs on a thread of its own while the program goes on: end at once, without the
    // clean-up of an ordinary exit racing the main thread.
    restore_console();
    ::ExitProcess(130);
}

}  // namespace

std::vector<std::string> program_arguments(int argc, char** argv) {
    try {
        return youtrack_client::win32::utf8_arguments();
    } catch (const youtrack_client::Error&) {
        return std::vector<std::string>(argv, argv + argc);
    }
}

void prepare_standard_streams() {
    // Output is written as the program made it, "\n" line ends included, like on every other
    // platform; the C runtime would otherwise turn each into "\r\n".
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    saved_output_code_page = ::GetConsoleOutputCP();
    saved_input_code_page = ::GetConsoleCP();
    if (saved_output_code_page == 0 && saved_input_code_page == 0) return;  // no console
    ::SetConsoleOutputCP(CP_UTF8);
    ::SetConsoleCP(CP_UTF8);
    take_over_console(STD_OUTPUT_HANDLE, std::cout, console_stdout);
    take_over_console(STD_ERROR_HANDLE, std::cerr, console_stderr);
    std::atexit(finish_console_output);
}

bool standard_output_shows_colour() {
    // A console without escape sequences would show them as text; anything else takes them as
    // everywhere else.
    DWORD mode = 0;
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE || !::GetConsoleMode(out, &mode)) return true;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void exit_130_on_interrupt() { ::SetConsoleCtrlHandler(end_on_interrupt, TRUE); }

}  // namespace tolv::platform
#endif
