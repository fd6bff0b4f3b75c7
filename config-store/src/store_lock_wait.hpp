#pragma once
// The wait for the store lock, the same on every platform: a holder that is still waiting
// after a while is told so, once, and waits on.
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "youtrack_config/store_lock.hpp"

namespace youtrack_config::detail {

// Runs `wait`, which returns once the lock is held (or has failed). When it has not returned
// after `lock_wait_patience`, another thread calls `on_long_wait` with `lock_file`; that call
// has ended when this function returns.
template <class Wait>
void wait_telling(Wait&& wait, const LockWaitNotice& on_long_wait, const std::filesystem::path& lock_file) {
    if (!on_long_wait) {
        wait();
        return;
    }
    std::mutex mutex;
    std::condition_variable over;
    bool done = false;
    std::thread teller([&] {
        std::unique_lock lock(mutex);
        if (over.wait_for(lock, lock_wait_patience, [&] { return done; })) return;
        lock.unlock();
        try {
            on_long_wait(lock_file);
        } catch (...) {
            // Only a word to the user: a failure to say it must not end the wait.
        }
    });
    struct Finish {
        std::mutex& mutex;
        std::condition_variable& over;
        bool& done;
        std::thread& teller;
        ~Finish() {
            {
                std::lock_guard lock(mutex);
                done = true;
            }
            over.notify_all();
            teller.join();
        }
    } finish{mutex, over, done, teller};
    wait();
}

}  // namespace youtrack_config::detail
