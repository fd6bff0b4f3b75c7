#pragma once
// The lock that serialises read-modify-write of the files in the application directory: two
// commands that each read a file, change it and write it back would otherwise lose one
// change when they overlap.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

namespace youtrack_config {

// Name of the lock file in the application directory. It does not look like an instance file,
// so the instance listing never shows it.
inline constexpr std::string_view store_lock_file_name = ".tolvane.lock";

// Called once, with the lock file's path, when the lock has been waited for this long; the
// wait then goes on.
using LockWaitNotice = std::function<void(const std::filesystem::path& lock_file)>;
inline constexpr std::chrono::milliseconds lock_wait_patience{1000};

// An exclusive advisory lock (flock) on the lock file in `dir`, held for the object's
// lifetime. The constructor waits for any other holder, without limit: `on_long_wait`, when
// given, is told once when that wait passes `lock_wait_patience`, and the wait goes on. `dir`
// is created owner-only when missing and the lock file owner-only (0600). A holder re-reads what it changes only after
// taking the lock. Failures: "create {dir}" or "lock {lock file}" over the system's error.
class StoreLock {
public:
    explicit StoreLock(const std::filesystem::path& dir, const LockWaitNotice& on_long_wait = {});
    ~StoreLock();
    StoreLock(StoreLock&& other) noexcept;
    StoreLock& operator=(StoreLock&& other) noexcept;
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace youtrack_config
