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

namespace tolv::platform {

namespace {

constexpr std::size_t kSlots = 8;

std::mutex guard_mutex;
std::array<InterruptCleanup::Action, kSlots> actions{};
std::size_t action_count = 0;
std::array<std::wstring, kSlots> paths;
std::array<bool, kSlots> path_used{};
std::atomic<int> deferring{0};

BOOL WINAPI run_cleanups(DWORD) {
    // Creation of a file and its guard are not split: wait for a deferred section to end.
    while (deferring.load() > 0) ::Sleep(1);
    std::lock_guard lock(guard_mutex);
    for (std::size_t i = action_count; i > 0; --i) {
        if (actions[i - 1] != nullptr) actions[i - 1]();
    }
    return FALSE;
}

void remove_paths() noexcept {
    for (std::size_t i = 0; i < kSlots; ++i) {
        if (path_used[i]) ::DeleteFileW(paths[i].c_str());
    }
}

void install_once() {
    static const bool installed = ::SetConsoleCtrlHandler(run_cleanups, TRUE) != 0;
    (void)installed;
}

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

RemoveOnInterrupt::RemoveOnInterrupt(const std::string& path) : slot_(-1), cleanup_(remove_paths) {
    std::lock_guard lock(guard_mutex);
    for (std::size_t i = 0; i < kSlots; ++i) {
        if (path_used[i]) continue;
        paths[i] = youtrack_client::win32::to_wide(path);
        path_used[i] = true;
        slot_ = static_cast<int>(i);
        return;
    }
}

RemoveOnInterrupt::~RemoveOnInterrupt() {
    if (slot_ < 0) return;
    std::lock_guard lock(guard_mutex);
    path_used[static_cast<std::size_t>(slot_)] = false;
    paths[static_cast<std::size_t>(slot_)].clear();
}

DeferInterrupts::DeferInterrupts() { ++deferring; }
DeferInterrupts::~DeferInterrupts() { --deferring; }

}  // namespace tolv::platform
#endif
