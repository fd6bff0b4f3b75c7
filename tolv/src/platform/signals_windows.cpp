#ifdef _WIN32
// Windows has no SIGINT/SIGTERM/SIGHUP for a console program: Ctrl-C, Ctrl-Break and a closed
// console window arrive as console control events on a thread of their own. The cleanups run
// there, newest first, and then the next handler (the one that ends the program with 130)
// takes over.
#include "platform/signals.hpp"

#include <windows.h>

#include <array>
#include <atomic>
#include <mutex>

#include "youtrack_client/win32.hpp"
#include "youtrack_config/files.hpp"

namespace tolv::platform {

namespace {

constexpr std::size_t kSlots = 8;

std::mutex guard_mutex;
std::array<InterruptCleanup::Action, kSlots> actions{};
std::size_t action_count = 0;
std::array<std::wstring, kSlots> paths;
std::array<bool, kSlots> path_used{};
std::atomic<int> deferring{0};
std::atomic<bool> interrupted{false};

BOOL WINAPI run_cleanups(DWORD) {
    // Creation of a file and its guard are not split: wait for a deferred section to end. One
    // that begins from now on waits for the end of the program instead (begin_deferral).
    interrupted.store(true);
    while (deferring.load() > 0) ::Sleep(1);
    std::lock_guard lock(guard_mutex);
    for (std::size_t i = action_count; i > 0; --i) {
        if (actions[i - 1] != nullptr) actions[i - 1]();
    }
    for (std::size_t i = 0; i < kSlots; ++i) {
        if (path_used[i]) ::DeleteFileW(paths[i].c_str());
    }
    return FALSE;
}

void install_once() {
    static const bool installed = ::SetConsoleCtrlHandler(run_cleanups, TRUE) != 0;
    (void)installed;
}

void begin_deferral() noexcept {
    ++deferring;
    if (!interrupted.load()) return;
    // The cleanups have begun (or are about to) and the program ends with them: nothing more is
    // created that they would miss.
    --deferring;
    for (;;) ::Sleep(INFINITE);
}

void end_deferral() noexcept { --deferring; }

int keep_path(const std::string& path) noexcept {
    install_once();
    try {
        std::wstring wide = youtrack_client::win32::to_wide(path);
        std::lock_guard lock(guard_mutex);
        for (std::size_t i = 0; i < kSlots; ++i) {
            if (path_used[i]) continue;
            paths[i] = std::move(wide);
            path_used[i] = true;
            return static_cast<int>(i);
        }
    } catch (...) {
    }
    return -1;
}

void drop_path(int slot) noexcept {
    if (slot < 0 || static_cast<std::size_t>(slot) >= kSlots) return;
    std::lock_guard lock(guard_mutex);
    path_used[static_cast<std::size_t>(slot)] = false;
    paths[static_cast<std::size_t>(slot)].clear();
}

// The configuration store's temporary files, kept like RemoveOnInterrupt paths.
class TemporaryFiles final : public youtrack_config::TemporaryFileWatch {
public:
    void hold() noexcept override { begin_deferral(); }
    void release() noexcept override { end_deferral(); }
    int watch(const std::string& path) noexcept override { return keep_path(path); }
    void forget(int id) noexcept override { drop_path(id); }
};

}  // namespace

InterruptCleanup::InterruptCleanup(Action cleanup) {
    install_once();
    std::lock_guard lock(guard_mutex);
    if (action_count == kSlots) return;
    actions[action_count++] = cleanup;
    active_ = true;
}

InterruptCleanup::~InterruptCleanup() {
    if (!active_) return;
    std::lock_guard lock(guard_mutex);
    --action_count;
    actions[action_count] = nullptr;
}

RemoveOnInterrupt::RemoveOnInterrupt(const std::string& path) : slot_(keep_path(path)) {}

RemoveOnInterrupt::~RemoveOnInterrupt() { drop_path(slot_); }

DeferInterrupts::DeferInterrupts() { begin_deferral(); }
DeferInterrupts::~DeferInterrupts() { end_deferral(); }

void remove_temporary_files_on_interrupt() {
    // The handler goes in place now, outside any deferred section: the system may hold its list
    // of handlers while one runs, and a handler waits for a deferred section to end.
    install_once();
    static TemporaryFiles files;
    youtrack_config::set_temporary_file_watch(&files);
}

}  // namespace tolv::platform
#endif
