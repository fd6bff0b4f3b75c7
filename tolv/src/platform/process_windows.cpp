#ifdef _WIN32
// Starting other programs on Windows. Arguments are quoted by the C runtime's rules; the only
// text the command interpreter ever reads is the browser launch, escaped character by character.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "platform/command_line_windows.hpp"
#include "platform/process.hpp"
#include "platform/signals.hpp"
#include "youtrack_client/win32.hpp"

namespace tolv::platform {

using youtrack_client::win32::to_utf8;
using youtrack_client::win32::to_wide;

namespace windows {

std::wstring quote_argument(std::wstring_view arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) return std::wstring(arg);
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: there each one is doubled and the quote escaped.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // The closing quote follows: the backslashes before it are doubled.
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

std::wstring command_line(std::wstring_view program, const std::vector<std::string>& args) {
    std::wstring line = quote_argument(program);
    for (const auto& a : args) {
        line += L' ';
        line += quote_argument(to_wide(a));
    }
    return line;
}

std::wstring cmd_escape(std::string_view text) {
    std::string encoded;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            encoded += fmt::format("%{:02X}", c);
        } else {
            encoded += ch;
        }
    }
    const std::wstring wide = to_wide(encoded);
    std::wstring out;
    out.reserve(wide.size() * 2);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const wchar_t c = wide[i];
        // Variables expand before escapes are read, so no caret can protect a "%". Instead the
        // character after every "%" is escaped, whatever it is: each "%NAME%" the interpreter may
        // try then names a variable that begins with "^", which none does, and the caret is
        // dropped as an escape afterwards, the character after it read as text. That one caret
        // also escapes a special character there: a second would make the two read as a literal
        // caret and leave the character bare. A "%" that ends the text starts no reference.
        const bool after_percent = i > 0 && wide[i - 1] == L'%';
        switch (c) {
            case L'^': case L'&': case L'|': case L'<': case L'>': case L'(': case L')':
            case L'"': case L'!': case L' ': case L'\t': case L',': case L';': case L'=':
                out += L'^';
                break;
            default:
                if (after_percent) out += L'^';
        }
        out += c;
    }
    return out;
}

std::string start_target(std::string_view url) {
    std::string target;
    target.reserve(url.size());
    for (char ch : url) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F || ch == ';' || ch == ',' || ch == '=' || ch == '"') {
            target += fmt::format("%{:02X}", c);
        } else {
            target += ch;
        }
    }
    return target;
}

std::wstring cmd_builtin_arguments(std::wstring_view builtin, std::string_view url) {
    // Delayed expansion ("!NAME!"), which the registry may turn on for every interpreter, would
    // read the text once more after the escapes are gone: it is turned off for this one.
    return fmt::format(L"/V:OFF /C {} \"\" {}", builtin, cmd_escape(url));
}

std::wstring command_interpreter() {
    std::wstring dir(MAX_PATH, L'\0');
    const UINT n = ::GetSystemDirectoryW(dir.data(), static_cast<UINT>(dir.size()));
    if (n == 0 || n >= dir.size()) throw youtrack_client::win32::system_error(::GetLastError());
    dir.resize(n);
    return dir + L"\\cmd.exe";
}

}  // namespace windows

namespace {

// A child process's handles.
struct Child {
    PROCESS_INFORMATION info{};
    ~Child() {
        if (info.hThread) ::CloseHandle(info.hThread);
        if (info.hProcess) ::CloseHandle(info.hProcess);
    }
};

struct Handle {
    HANDLE h = nullptr;
    ~Handle() { reset(); }
    void reset() {
        if (h && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
        h = nullptr;
    }
};

// The handles a child inherits, and only those: with the list in place a handle that some
// other thread made inheritable meanwhile does not leak into the child.
class InheritList {
public:
    explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) throw youtrack_client::win32::system_error(::GetLastError());
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                         handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            const DWORD err = ::GetLastError();
            ::DeleteProcThreadAttributeList(list_);
            throw youtrack_client::win32::system_error(err);
        }
    }
    ~InheritList() { ::DeleteProcThreadAttributeList(list_); }
    InheritList(const InheritList&) = delete;
    InheritList& operator=(const InheritList&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<unsigned char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// An inheritable copy of a standard handle, or nothing when there is none.
HANDLE inheritable_copy(DWORD which) {
    const HANDLE source = ::GetStdHandle(which);
    if (source == nullptr || source == INVALID_HANDLE_VALUE) return nullptr;
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), source, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

// Starts `application` with `line`, its standard streams being `in`, `out` and `err` (none
// inherited when all three are null). Throws the system's error.
void start(const std::wstring& application, std::wstring line, HANDLE in, HANDLE out, HANDLE err, DWORD flags,
           Child& child, const wchar_t* directory = nullptr) {
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    std::vector<HANDLE> inherited;
    for (HANDLE h : {in, out, err})
        if (h && std::find(inherited.begin(), inherited.end(), h) == inherited.end()) inherited.push_back(h);
    std::optional<InheritList> list;
    if (!inherited.empty()) {
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = in;
        startup.StartupInfo.hStdOutput = out;
        startup.StartupInfo.hStdError = err;
        list.emplace(inherited);
        startup.lpAttributeList = list->get();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    if (!::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, inherited.empty() ? FALSE : TRUE,
                          flags | CREATE_UNICODE_ENVIRONMENT, nullptr, directory, &startup.StartupInfo, &child.info)) {
        throw youtrack_client::win32::system_error(::GetLastError());
    }
}

// Starts `application` with `line` sharing this program's standard streams, and lets it run.
void start_detached(const std::wstring& application, const std::wstring& line) {
    Handle in{inheritable_copy(STD_INPUT_HANDLE)}, out{inheritable_copy(STD_OUTPUT_HANDLE)},
        err{inheritable_copy(STD_ERROR_HANDLE)};
    Child child;
    start(application, line, in.h, out.h, err.h, 0, child);
}

// `program` as the shell would find it: a name without a directory is looked up on PATH.
std::wstring find_program(const std::string& program) {
    const std::wstring name = to_wide(program);
    if (name.find_first_of(L"\\/:") != std::wstring::npos) return name;
    const DWORD path_size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring path(path_size, L'\0');
    if (path_size > 0) path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), path_size));
    std::wstring found(MAX_PATH, L'\0');
    for (;;) {
        // Only the directories of PATH are searched, never the current directory.
        const DWORD n = ::SearchPathW(path.c_str(), name.c_str(), L".exe", static_cast<DWORD>(found.size()), found.data(), nullptr);
        if (n == 0) throw youtrack_client::win32::system_error(::GetLastError());
        if (n < found.size()) {
            found.resize(n);
            return found;
        }
        found.resize(n);
    }
}

}  // namespace

void spawn_detached(const std::string& program, const std::vector<std::string>& args) {
    const std::wstring application = find_program(program);
    start_detached(application, windows::command_line(application, args));
}

void launch_browser(const std::string& url) {
    const std::wstring cmd = windows::command_interpreter();
    start_detached(cmd, windows::quote_argument(cmd) + L" " +
                            windows::cmd_builtin_arguments(L"start", windows::start_target(url)));
}

std::string Captured::status_text() const {
    // Status codes of the system (a crash, Ctrl-C) read best in hex, as Windows documents them.
    const auto code = static_cast<unsigned long>(static_cast<unsigned int>(exit_code));
    if (code >= 0xC0000000ul) return fmt::format("exit code: 0x{:x}", code);
    return fmt::format("exit code: {}", exit_code);
}

namespace {

void drain(HANDLE pipe, std::string& sink) {
    char buffer[16384];
    DWORD n = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) sink.append(buffer, n);
}

// The program that run_captured waits for and its job; null while there is none. It does not
// take the console's Ctrl-C, so an interrupt that ends this program ends them first: whoever
// removes the file it runs from can do so only once every process running it has gone.
std::atomic<HANDLE> g_captured_process{nullptr};
std::atomic<HANDLE> g_captured_job{nullptr};
std::atomic<bool> g_captured_interrupted{false};

// How long an interrupt waits for the ended programs to be gone, in steps of 10 ms.
constexpr int kEndWaitSteps = 1000;

void end_captured_job() noexcept {
    const HANDLE process = g_captured_process.load();
    if (process == nullptr) return;
    g_captured_interrupted = true;
    const HANDLE job = g_captured_job.load();
    if (job) ::TerminateJobObject(job, 1);
    ::TerminateProcess(process, 1);
    ::WaitForSingleObject(process, kEndWaitSteps * 10);
    for (int step = 0; job && step < kEndWaitSteps; ++step) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
        if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting, nullptr) ||
            accounting.ActiveProcesses == 0)
            break;
        ::Sleep(10);
    }
}

// Clears what end_captured_job reads before the handles it names are closed.
struct CapturedChild {
    CapturedChild(HANDLE process, HANDLE job) {
        g_captured_job = job;
        g_captured_process = process;
    }
    ~CapturedChild() {
        g_captured_process = nullptr;
        g_captured_job = nullptr;
    }
    CapturedChild(const CapturedChild&) = delete;
    CapturedChild& operator=(const CapturedChild&) = delete;
};

}  // namespace

Captured run_captured(const std::filesystem::path& path, const std::vector<std::string>& args,
                      std::chrono::milliseconds limit) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle out_read, out_write, err_read, err_write, in;
    if (!::CreatePipe(&out_read.h, &out_write.h, &inheritable, 0) || !::CreatePipe(&err_read.h, &err_write.h, &inheritable, 0))
        throw youtrack_client::win32::system_error(::GetLastError());
    ::SetHandleInformation(out_read.h, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(err_read.h, HANDLE_FLAG_INHERIT, 0);
    in.h = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
    if (in.h == INVALID_HANDLE_VALUE) throw youtrack_client::win32::system_error(::GetLastError());

    // The child and whatever it starts share a job, so that a time-out ends all of them.
    Handle job{::CreateJobObjectW(nullptr, nullptr)};
    if (job.h) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        // A process that must outlive the program that started it (the remover of a replaced
        // executable) may leave the job.
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_BREAKAWAY_OK;
        ::SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }

    const std::wstring application = path.wstring();
    Child child;
    // A process group of its own keeps the console's Ctrl-C from it: this program ends it then.
    std::optional<DeferInterrupts> starting(std::in_place);
    start(application, windows::command_line(application, args), in.h, out_write.h, err_write.h,
          CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP, child);
    if (job.h && !::AssignProcessToJobObject(job.h, child.info.hProcess)) job.reset();
    const CapturedChild captured(child.info.hProcess, job.h);
    const InterruptCleanup end_job_on_interrupt(end_captured_job);
    starting.reset();
    ::ResumeThread(child.info.hThread);
    out_write.reset();
    err_write.reset();
    in.reset();

    // Both pipes are read as data arrives: a child that fills one while we wait on the other
    // would otherwise block for ever.
    Captured result;
    std::thread err_reader([&] { drain(err_read.h, result.err); });
    std::thread out_reader([&] { drain(out_read.h, result.out); });
    const auto wait_ms = std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, INFINITE - 1);
    if (::WaitForSingleObject(child.info.hProcess, static_cast<DWORD>(wait_ms)) != WAIT_OBJECT_0) {
        result.timed_out = true;
        if (job.h) ::TerminateJobObject(job.h, 1);
        ::TerminateProcess(child.info.hProcess, 1);
        ::WaitForSingleObject(child.info.hProcess, INFINITE);
    }
    // An interrupt ended the program, and ends this one in a moment: what it left is no result.
    for (int step = 0; g_captured_interrupted && step < 3000; ++step) ::Sleep(10);
    // Programs the child started may still hold the pipes; they end with the job.
    if (job.h) ::TerminateJobObject(job.h, 1);
    out_reader.join();
    err_reader.join();
    DWORD code = 0;
    if (!::GetExitCodeProcess(child.info.hProcess, &code)) throw youtrack_client::win32::system_error(::GetLastError());
    result.exited = true;
    result.exit_code = static_cast<int>(code);
    return result;
}

std::filesystem::path current_executable() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) throw youtrack_client::win32::system_error(::GetLastError());
        if (n < path.size()) {
            path.resize(n);
            return std::filesystem::path(path);
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace tolv::platform
#endif
