#ifdef _WIN32
// Windows keeps the file of a running program open: it may be renamed but neither replaced nor
// removed. So the running file is moved aside, the new one takes its name, and a command
// interpreter started for the purpose removes the old file as soon as this program has ended.
#include <windows.h>

#include <algorithm>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "platform/command_line_windows.hpp"
#include "platform/process.hpp"
#include "platform/self_replace.hpp"
#include "platform/signals.hpp"
#include "youtrack_client/win32.hpp"

namespace tolv::platform {

namespace {

// How long the remover tries, about one second apart, before it gives up on the old file.
constexpr int kRemoverAttempts = 120;

bool move(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::MoveFileExW(from.wstring().c_str(), to.wstring().c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

// Starts the remover of `old_name` in `dir`. The file is named by a plain name of our own making
// from within its directory, so no character of the user's path ever reaches the interpreter.
// Each round tries to delete the file (which fails while this program runs; /A takes it whatever
// its attributes), ends once it is gone, and otherwise waits a second.
void start_remover(const std::filesystem::path& dir, const std::wstring& old_name) {
    const std::wstring cmd = windows::command_interpreter();
    // The pause between rounds; named by its full path, since the interpreter would look in the
    // current directory (the executable's) first.
    const std::wstring ping = cmd.substr(0, cmd.rfind(L'\\') + 1) + L"PING.EXE";
    std::wstring line = fmt::format(
        L"{} /D /Q /C for /L %i in (1,1,{}) do (del /F /Q /A {} >nul 2>&1 & (if not exist {} exit 0) & "
        L"{} -n 2 127.0.0.1 >nul 2>&1)",
        windows::quote_argument(cmd), kRemoverAttempts, old_name, old_name, windows::quote_argument(ping));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const std::wstring directory = dir.wstring();
    // The remover leaves any job this program runs in, so that ending the job with the program
    // does not end the remover too; a job that does not allow it keeps the remover inside.
    DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_BREAKAWAY_FROM_JOB;
    while (!::CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr, directory.c_str(), &startup,
                             &info)) {
        const DWORD err = ::GetLastError();
        if (err != ERROR_ACCESS_DENIED || !(flags & CREATE_BREAKAWAY_FROM_JOB)) throw youtrack_client::win32::system_error(err);
        flags &= ~static_cast<DWORD>(CREATE_BREAKAWAY_FROM_JOB);
    }
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
}

}  // namespace

std::optional<std::string_view> update_asset_name() {
#if defined(_M_X64) || defined(__x86_64__)
    return "tolv-windows-x86_64.exe";
#else
    return std::nullopt;
#endif
}

std::string_view owned_executable_example() { return "%USERPROFILE%\\bin\\tolv.exe"; }

std::optional<WriteProbeFailure> probe_write_access(const std::filesystem::path& dir) {
    const std::filesystem::path probe =
        dir / fmt::format(L".tolv-update-probe-{}-{}", ::GetCurrentProcessId(), ::GetTickCount64());
    HANDLE file = ::CreateFileW(probe.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        return WriteProbeFailure{err == ERROR_ACCESS_DENIED, youtrack_client::win32::system_error(err)};
    }
    ::CloseHandle(file);
    return std::nullopt;
}

void write_new_executable(const std::filesystem::path& staging, std::string_view bytes, std::filesystem::perms,
                          std::optional<RemoveOnInterrupt>& remove_on_interrupt) {
    const std::wstring name = staging.wstring();
    const std::string shown = youtrack_client::win32::to_utf8(name);
    HANDLE file = INVALID_HANDLE_VALUE;
    {
        // The file and its clean-up come in one step that Ctrl-C does not split: the clean-up
        // never stands for a name that someone else's file has. Deleting the file stays allowed
        // while it is open, so that the clean-up can remove it in the middle of the write.
        const DeferInterrupts creating;
        file = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) throw youtrack_client::win32::system_error(::GetLastError());
        remove_on_interrupt.emplace(shown);
    }
    DWORD err = 0;
    std::string_view left = bytes;
    while (!left.empty() && err == 0) {
        DWORD n = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left.size(), 1u << 30));
        if (!::WriteFile(file, left.data(), chunk, &n, nullptr)) err = ::GetLastError();
        else left.remove_prefix(n);
    }
    if (err == 0 && !::FlushFileBuffers(file)) err = ::GetLastError();
    ::CloseHandle(file);
    if (err != 0) {
        // The file was made above, where nothing was: it is ours to remove, with its clean-up.
        const DeferInterrupts removing;
        ::DeleteFileW(name.c_str());
        remove_on_interrupt.reset();
        throw youtrack_client::win32::system_error(err);
    }
}

void replace_running_executable(const std::filesystem::path& staged, const std::filesystem::path& executable) {
    // The swap is two moves: an interrupt between them would find the executable's name empty,
    // and its clean-up would remove the new file under the staging name.
    const DeferInterrupts swapping;
    const std::filesystem::path dir = executable.parent_path();
    const std::wstring old_name = fmt::format(L".tolv-replaced-{}-{}.old", ::GetCurrentProcessId(), ::GetTickCount64());
    const std::filesystem::path old = dir / old_name;
    if (!move(executable, old)) throw youtrack_client::win32::system_error(::GetLastError());
    if (!move(staged, executable)) {
        const DWORD err = ::GetLastError();
        move(old, executable);
        throw youtrack_client::win32::system_error(err);
    }
    // The new file is in place; an old file that stays behind is only clutter.
    try {
        start_remover(dir, old_name);
    } catch (const youtrack_client::Error&) {
    }
}

}  // namespace tolv::platform
#endif
