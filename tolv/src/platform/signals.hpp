#pragma once
// Cleanup that must also happen when the user interrupts the program (Ctrl-C, Ctrl-\, a closed
// terminal, a kill): while a guard is alive, SIGINT, SIGQUIT, SIGTERM and SIGHUP first undo what
// the guard stands for and then end the process by that same signal, exactly as they would have
// without it. Signals the process was started with ignored stay ignored.
#include <string>

namespace tolv::platform {

// Runs `cleanup` when one of those signals arrives. `cleanup` runs inside a signal handler, so
// it may only make async-signal-safe calls. Guards nest; the newest one's cleanup runs first.
class InterruptCleanup {
public:
    using Action = void (*)() noexcept;
    explicit InterruptCleanup(Action cleanup);
    ~InterruptCleanup();
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;

private:
    bool active_ = false;
};

// Removes the file at `path` (a temporary file being written) when one of those signals
// arrives. Paths are kept as given: a relative one is removed relative to the working
// directory, which the program never changes.
class RemoveOnInterrupt {
public:
    explicit RemoveOnInterrupt(const std::string& path);
    ~RemoveOnInterrupt();
    RemoveOnInterrupt(const RemoveOnInterrupt&) = delete;
    RemoveOnInterrupt& operator=(const RemoveOnInterrupt&) = delete;

private:
    int slot_;  // where the path is kept for the handler; -1 when it could not be kept
};

// Holds those signals back while alive (a file being created and its guard being set up must
// not be split by one); a signal that came meanwhile is delivered when it ends.
class DeferInterrupts {
public:
    DeferInterrupts();
    ~DeferInterrupts();
    DeferInterrupts(const DeferInterrupts&) = delete;
    DeferInterrupts& operator=(const DeferInterrupts&) = delete;
};

// From now on every temporary file that the configuration store's writers make (configuration
// and token files, article files, downloads) is removed, like a RemoveOnInterrupt path, when one
// of those signals ends the program. Called once at start-up.
void remove_temporary_files_on_interrupt();

}  // namespace tolv::platform
