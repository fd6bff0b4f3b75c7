#include <climits>
#include <csignal>
#include <cstring>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/signals.hpp"
#include "youtrack_config/files.hpp"

namespace tolv::platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// What the handler reads. It runs at any moment, so the actions and paths are plain arrays
// written before the count or flag that makes them visible.
constexpr int kMaxActions = 8;
InterruptCleanup::Action g_actions[kMaxActions];
volatile std::sig_atomic_t g_action_count = 0;
struct sigaction g_previous[kSignalCount];
bool g_installed[kSignalCount];

constexpr int kMaxPaths = 8;
char g_paths[kMaxPaths][PATH_MAX];
volatile std::sig_atomic_t g_path_armed[kMaxPaths];

// Guards and kept paths alive; the handler is in place while there are any.
int g_users = 0;

int g_defer_depth = 0;
sigset_t g_mask_before_defer;

sigset_t interrupt_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kSignals) sigaddset(&set, sig);
    return set;
}

extern "C" void on_interrupt(int sig) {
    const int saved_errno = errno;
    for (std::sig_atomic_t i = g_action_count; i > 0; --i) g_actions[i - 1]();
    for (int i = 0; i < kMaxPaths; ++i)
        if (g_path_armed[i]) unlink(g_paths[i]);
    // End the process by the same signal: with the default action back in place, the signal
    // raised here (held back until the handler returns) terminates as it would have.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(sig, &default_action, nullptr);
    raise(sig);
    errno = saved_errno;
}

void install() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    action.sa_mask = interrupt_set();  // one cleanup at a time, even when signals pile up
    for (int i = 0; i < kSignalCount; ++i) {
        g_installed[i] = false;
        if (sigaction(kSignals[i], nullptr, &g_previous[i]) != 0) continue;
        // A signal the process was started with ignored (nohup) stays ignored.
        if (g_previous[i].sa_handler == SIG_IGN) continue;
        g_installed[i] = sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

void uninstall() {
    for (int i = 0; i < kSignalCount; ++i)
        if (g_installed[i]) sigaction(kSignals[i], &g_previous[i], nullptr);
}

// Both with interrupts deferred.
void add_user() {
    if (g_users++ == 0) install();
}

void drop_user() {
    if (--g_users == 0) uninstall();
}

// Deferral nests: only the outermost one blocks and unblocks. Guards are set up by the main
// thread only.
void begin_deferral() noexcept {
    if (g_defer_depth++ > 0) return;
    const sigset_t set = interrupt_set();
    pthread_sigmask(SIG_BLOCK, &set, &g_mask_before_defer);
}

void end_deferral() noexcept {
    if (--g_defer_depth > 0) return;
    pthread_sigmask(SIG_SETMASK, &g_mask_before_defer, nullptr);
}

// Keeps `path` for the handler to remove; returns its slot, or -1 when it cannot be kept.
int keep_path(const std::string& path) noexcept {
    if (path.empty() || path.size() >= PATH_MAX || path.find('\0') != std::string::npos) return -1;
    const DeferInterrupts deferred;
    for (int i = 0; i < kMaxPaths; ++i) {
        if (g_path_armed[i]) continue;
        std::memcpy(g_paths[i], path.c_str(), path.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        g_path_armed[i] = 1;
        add_user();
        return i;
    }
    return -1;
}

void drop_path(int slot) noexcept {
    if (slot < 0 || slot >= kMaxPaths) return;
    const DeferInterrupts deferred;
    g_path_armed[slot] = 0;
    drop_user();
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
    const DeferInterrupts deferred;
    const std::sig_atomic_t count = g_action_count;
    if (count >= kMaxActions) return;
    g_actions[count] = cleanup;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_action_count = count + 1;
    active_ = true;
    add_user();
}

InterruptCleanup::~InterruptCleanup() {
    if (!active_) return;
    const DeferInterrupts deferred;
    g_action_count = g_action_count - 1;
    drop_user();
}

RemoveOnInterrupt::RemoveOnInterrupt(const std::string& path) : slot_(keep_path(path)) {}

RemoveOnInterrupt::~RemoveOnInterrupt() { drop_path(slot_); }

DeferInterrupts::DeferInterrupts() { begin_deferral(); }

DeferInterrupts::~DeferInterrupts() { end_deferral(); }

void remove_temporary_files_on_interrupt() {
    static TemporaryFiles files;
    youtrack_config::set_temporary_file_watch(&files);
}

}  // namespace tolv::platform
