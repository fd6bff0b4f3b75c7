#pragma once
// The writers' side of the TemporaryFileWatch: interrupts held back while a file comes into
// being, and the file handed to the watch until it is in place or removed.
#include <string>

#include "youtrack_config/files.hpp"

namespace youtrack_config::detail {

TemporaryFileWatch* temporary_file_watch() noexcept;

// Interrupts wait while this is alive (when a watch is installed).
class HeldInterrupts {
public:
    HeldInterrupts() noexcept : watch_(temporary_file_watch()) {
        if (watch_ != nullptr) watch_->hold();
    }
    ~HeldInterrupts() {
        if (watch_ != nullptr) watch_->release();
    }
    HeldInterrupts(const HeldInterrupts&) = delete;
    HeldInterrupts& operator=(const HeldInterrupts&) = delete;

private:
    TemporaryFileWatch* watch_;
};

// Hands `path` to the watch; the number goes to forget_file().
inline int watch_file(const std::string& path) noexcept {
    TemporaryFileWatch* watch = temporary_file_watch();
    return watch != nullptr ? watch->watch(path) : -1;
}

inline void forget_file(int& id) noexcept {
    if (id < 0) return;
    if (TemporaryFileWatch* watch = temporary_file_watch()) watch->forget(id);
    id = -1;
}

// A file handed to the watch from watch() until forget() or its end.
class WatchedFile {
public:
    WatchedFile() = default;
    ~WatchedFile() { forget(); }
    WatchedFile(const WatchedFile&) = delete;
    WatchedFile& operator=(const WatchedFile&) = delete;

    void watch(const std::string& path) noexcept { id_ = watch_file(path); }
    void forget() noexcept { forget_file(id_); }
    // The number, for a holder that outlives this; it forgets the file itself.
    int release() noexcept {
        const int id = id_;
        id_ = -1;
        return id;
    }

private:
    int id_ = -1;
};

}  // namespace youtrack_config::detail
