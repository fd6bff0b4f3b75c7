#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "platform/startup.hpp"
#include "youtrack_client/win32.hpp"

namespace tolv::platform {

namespace {

UINT saved_output_code_page = 0;
UINT saved_input_code_page = 0;

// The console's code pages belong to the console, which the shell shares: they are put back.
void restore_code_pages() {
    if (saved_output_code_page) ::SetConsoleOutputCP(saved_output_code_page);
    if (saved_input_code_page) ::SetConsoleCP(saved_input_code_page);
}

BOOL WINAPI end_on_interrupt(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    // This runs on a thread of its own while the program goes on: end at once, without the
    // clean-up of an ordinary exit racing the main thread.
    restore_code_pages();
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
    std::atexit(restore_code_pages);
}

void exit_130_on_interrupt() { ::SetConsoleCtrlHandler(end_on_interrupt, TRUE); }

}  // namespace tolv::platform
#endif
