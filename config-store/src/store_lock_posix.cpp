#include "youtrack_config/store_lock.hpp"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fmt/format.h>

#include "youtrack_client/error.hpp"
#include "store_lock_wait.hpp"
#include "youtrack_config/files.hpp"

namespace fs = std::filesystem;

namespace youtrack_config {

namespace {

// flock, tried again when a signal cuts it short; 0 or the system's error.
int lock_file(int fd, int how) {
    while (::flock(fd, how) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

}  // namespace

StoreLock::StoreLock(const fs::path& dir, const LockWaitNotice& on_long_wait) {
    ensure_app_dir(dir);
    const fs::path path = dir / store_lock_file_name;
    auto fail = [&](int err) { return youtrack_client::os_error(fmt::format("lock {}", path.string()), err); };
    // O_NOFOLLOW: a link planted at the lock file's name must not make us create or lock a file elsewhere.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) throw fail(errno);
    const int err = detail::take_lock(
        EWOULDBLOCK, [&] { return lock_file(fd_, LOCK_EX | LOCK_NB); }, [&] { return lock_file(fd_, LOCK_EX); },
        on_long_wait, path);
    if (err != 0) {
        ::close(fd_);
        fd_ = -1;
        throw fail(err);
    }
}

StoreLock::~StoreLock() {
    // Closing the last descriptor of the open file releases the lock.
    if (fd_ >= 0) ::close(fd_);
}

StoreLock::StoreLock(StoreLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

StoreLock& StoreLock::operator=(StoreLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

}  // namespace youtrack_config
