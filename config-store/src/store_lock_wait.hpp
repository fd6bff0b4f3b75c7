#pragma once
// The wait for the store lock, the same on every platform: a holder that is still waiting
// after a while is told so, once, and waits on.
#include <chrono>
#include <filesystem>
#include <thread>

#include "youtrack_config/store_lock.hpp"

namespace youtrack_config::detail {

// Takes the lock: `try_lock` (which returns `busy` while another holds it, else 0 or the
// system's error) is tried again every few milliseconds; when the lock is still busy after
// `lock_wait_patience`, `on_long_wait` is told once and `wait` blocks until the lock is held.
// Returns the result of the last attempt.
template <class Error, class Try, class Wait>
Error take_lock(Error busy, Try&& try_lock, Wait&& wait, const LockWaitNotice& on_long_wait,
                const std::filesystem::path& lock_file) {
    const auto until = std::chrono::steady_clock::now() + lock_wait_patience;
    Error err = try_lock();
    while (err == busy && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        err = try_lock();
    }
    if (err != busy) return err;
    if (on_long_wait) {
        try {
            on_long_wait(lock_file);
        } catch (...) {
            // Only a word to the user: a failure to say it must not end the wait.
        }
    }
    return wait();
}

}  // namespace youtrack_config::detail
