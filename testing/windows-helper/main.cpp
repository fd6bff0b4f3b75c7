#ifdef _WIN32
// A stand-in program for the tests of the Windows layer, started as a child process:
//   args ARG...        each argument as "<bytes>:<text>" on a line of its own, as received
//   secret PROMPT      reads a secret with the prompt and prints it between brackets
//   replace STAGED     makes STAGED the file of this running program
//   exit CODE          ends with CODE
//   --version          answers as a build of tolv would, with the exit status, standard output
//                      and standard error appended to its executable after a marker line. A
//                      negative status: -1 waits a minute instead; -2 starts a program that
//                      waits a minute, prints "child <process id>" and waits too; -3 starts that
//                      program, prints the same line, then answers with status 0; -4 starts that
//                      program, writes "<own process id> <its process id>" to a file named as
//                      its executable with ".started" added, and waits a minute
//   sleep              waits a minute
//   print HEX...       writes each piece (its bytes in hexadecimal) to standard output and flushes
//                      it, the last one unflushed, as tolv writes its output
//   console WAIT ANSWER PROGRAM ARG...
//                      runs PROGRAM on this program's console (it must have one of its own:
//                      started with CREATE_NO_WINDOW, say), made 120 columns wide, with all
//                      three standard handles on it; once the screen shows WAIT (when not
//                      empty), prints "seen" or, after a minute, "not seen", and types ANSWER
//                      and Enter. Then prints "mode kept" or "mode changed" (the console's
//                      output mode after PROGRAM ended) and what the screen shows, one line per
//                      row up to the cursor, and ends with PROGRAM's exit status
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/command_line_windows.hpp"
#include "platform/process.hpp"
#include "platform/self_replace.hpp"
#include "platform/startup.hpp"
#include "platform/terminal.hpp"
#include "youtrack_client/error.hpp"
#include "youtrack_client/win32.hpp"

#include <windows.h>

namespace {

// Starts this program with "sleep", sharing nothing with it; its process id.
DWORD start_sleeping_child() {
    const std::wstring self = tolv::platform::current_executable().wstring();
    std::wstring line = L"\"" + self + L"\" sleep";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &startup, &info)) {
        throw youtrack_client::win32::system_error(::GetLastError());
    }
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return info.dwProcessId;
}

// Says that the program and the one it started run, to a test that cannot read its output:
// the file appears whole, under its name, only once it is written.
void tell_started(DWORD child) {
    const std::filesystem::path self = tolv::platform::current_executable();
    std::filesystem::path file = self, partial = self;
    file += L".started";
    partial += L".started.part";
    std::ofstream(partial, std::ios::binary) << ::GetCurrentProcessId() << ' ' << child << '\n';
    std::filesystem::rename(partial, file);
}

// Bytes written in hexadecimal, two digits each.
std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE && h != nullptr) ::CloseHandle(h);
    }
};

// The rows of the screen buffer up to the cursor's, without their trailing spaces.
std::vector<std::wstring> screen_rows(HANDLE screen) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(screen, &info)) throw youtrack_client::win32::system_error(::GetLastError());
    std::vector<std::wstring> rows;
    std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        DWORD read = 0;
        ::ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &read);
        std::wstring text = row.substr(0, read);
        text.erase(text.find_last_not_of(L' ') + 1);
        rows.push_back(std::move(text));
    }
    return rows;
}

void type_line(HANDLE input, const std::wstring& text) {
    std::vector<INPUT_RECORD> keys;
    for (const wchar_t c : text + L"\r") {
        for (const BOOL down : {TRUE, FALSE}) {
            INPUT_RECORD key{};
            key.EventType = KEY_EVENT;
            key.Event.KeyEvent.bKeyDown = down;
            key.Event.KeyEvent.wRepeatCount = 1;
            key.Event.KeyEvent.uChar.UnicodeChar = c;
            key.Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : 0;
            keys.push_back(key);
        }
    }
    DWORD written = 0;
    ::WriteConsoleInputW(input, keys.data(), static_cast<DWORD>(keys.size()), &written);
}

int run_on_console(const std::string& wait_for, const std::string& answer, const std::vector<std::string>& program) {
    using youtrack_client::win32::to_utf8;
    using youtrack_client::win32::to_wide;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle out, in;
    out.h = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                          OPEN_EXISTING, 0, nullptr);
    in.h = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                         OPEN_EXISTING, 0, nullptr);
    if (out.h == INVALID_HANDLE_VALUE || in.h == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "no console\n");
        return 2;
    }
    // A console of 120 columns: wide enough for a table of issues, as a user's often is.
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    ::GetConsoleScreenBufferInfo(out.h, &screen);
    const SHORT height = static_cast<SHORT>(screen.srWindow.Bottom - screen.srWindow.Top);
    SMALL_RECT window{0, 0, 119, height};
    if (!::SetConsoleScreenBufferSize(out.h, COORD{120, std::max<SHORT>(screen.dwSize.Y, 300)}) ||
        !::SetConsoleWindowInfo(out.h, TRUE, &window)) {
        std::fprintf(stderr, "the console could not be made 120 columns wide\n");
        return 2;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.h;
    startup.hStdOutput = out.h;
    startup.hStdError = out.h;
    const std::wstring application = to_wide(program.at(0));
    std::wstring line = tolv::platform::windows::command_line(application, {program.begin() + 1, program.end()});
    DWORD mode_before = 0, mode_after = 0;
    ::GetConsoleMode(out.h, &mode_before);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
        throw youtrack_client::win32::system_error(::GetLastError());
    Handle process, thread;
    process.h = info.hProcess;
    thread.h = info.hThread;
    if (!wait_for.empty()) {
        const std::wstring wanted = to_wide(wait_for);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        bool seen = false;
        while (!seen && std::chrono::steady_clock::now() < deadline) {
            for (const auto& row : screen_rows(out.h)) seen = seen || row.find(wanted) != std::wstring::npos;
            if (!seen && ::WaitForSingleObject(process.h, 50) == WAIT_OBJECT_0) break;
        }
        std::printf("%s\n", seen ? "seen" : "not seen");
        type_line(in.h, to_wide(answer));
    }
    ::WaitForSingleObject(process.h, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(process.h, &status);
    ::GetConsoleMode(out.h, &mode_after);
    std::printf("%s\n", mode_after == mode_before ? "mode kept" : "mode changed");
    for (const auto& row : screen_rows(out.h)) std::printf("%s\n", to_utf8(row).c_str());
    return static_cast<int>(status);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tolv::platform;
    prepare_standard_streams();
    const std::vector<std::string> args = program_arguments(argc, argv);
    if (args.size() < 2) return 2;
    const std::string& command = args[1];
    if (command == "--version") {
        // The answer is the last marker's: the marker's text also stands in the program's data.
        std::ifstream self(current_executable(), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(self), {});
        const std::string marker = "\n--tolv-test-answer--\n";
        const auto at = bytes.rfind(marker);
        if (at == std::string::npos) return 2;
        const std::string answer = bytes.substr(at + marker.size());
        const auto out_at = answer.find('\0');
        const auto err_at = out_at == std::string::npos ? out_at : answer.find('\0', out_at + 1);
        if (err_at == std::string::npos) return 2;
        const std::string out = answer.substr(out_at + 1, err_at - out_at - 1);
        const std::string err = answer.substr(err_at + 1);
        int status = std::atoi(answer.c_str());
        if (status == -2 || status == -3) {
            std::printf("child %lu\n", static_cast<unsigned long>(start_sleeping_child()));
            std::fflush(stdout);
        }
        if (status == -4) tell_started(start_sleeping_child());
        if (status == -3) status = 0;
        if (status < 0) std::this_thread::sleep_for(std::chrono::minutes(1));
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fwrite(err.data(), 1, err.size(), stderr);
        return status;
    }
    if (command == "sleep") {
        std::this_thread::sleep_for(std::chrono::minutes(1));
        return 0;
    }
    try {
        if (command == "args") {
            for (std::size_t i = 2; i < args.size(); ++i) std::printf("%zu:%s\n", args[i].size(), args[i].c_str());
        } else if (command == "secret" && args.size() == 3) {
            std::printf("[%s]\n", read_secret_line(args[2]).c_str());
        } else if (command == "replace" && args.size() == 3) {
            replace_running_executable(std::filesystem::path(youtrack_client::win32::to_wide(args[2])), current_executable());
            std::printf("replaced\n");
        } else if (command == "print") {
            for (std::size_t i = 2; i < args.size(); ++i) {
                std::cout << from_hex(args[i]);
                if (i + 1 < args.size()) std::cout.flush();
            }
        } else if (command == "console" && args.size() >= 5) {
            std::fflush(stdout);
            return run_on_console(args[2], args[3], {args.begin() + 4, args.end()});
        } else if (command == "exit" && args.size() == 3) {
            return std::atoi(args[2].c_str());
        } else {
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error: %s\n", e.what());
        return 1;
    }
    return 0;
}
#endif
