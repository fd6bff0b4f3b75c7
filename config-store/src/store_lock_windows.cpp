#ifdef _WIN32
// The store lock on Windows: an exclusive lock over the whole lock file (LockFileEx), held
// through a C runtime descriptor so that the object looks the same on every platform.
#include "youtrack_config/store_lock.hpp"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <utility>

#include <fmt/format.h>

#include "store_lock_wait.hpp"
#include "youtrack_client/error.hpp"
#include "youtrack_client/win32.hpp"
#include "youtrack_config/files.hpp"

namespace fs = std::filesystem;

namespace youtrack_config {

StoreLock::StoreLock(const fs::path& dir, const LockWaitNotice& on_long_wait) {
    ensure_app_dir(dir);
    const fs::path path = dir / store_lock_file_name;
    auto fail = [&](DWORD err) {
        return youtrack_client::Error(fmt::format("lock {}", youtrack_client::win32::to_utf8(path.wstring())),
                                      std::make_exception_ptr(youtrack_client::win32::system_error(err)));
    };
    // The new file takes the owner-only access list of the directory. A link planted at the lock
    // file's name is opened as itself, never followed to a file elsewhere.
    HANDLE file = ::CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw fail(::GetLastError());
    // 0 or the system's error.
    const auto lock_whole_file = [&](DWORD flags) -> DWORD {
        OVERLAPPED whole{};
        return ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | flags, 0, MAXDWORD, MAXDWORD, &whole) ? 0 : ::GetLastError();
    };
    const DWORD err = detail::take_lock(
        static_cast<DWORD>(ERROR_LOCK_VIOLATION), [&] { return lock_whole_file(LOCKFILE_FAIL_IMMEDIATELY); },
        [&] { return lock_whole_file(0); }, on_long_wait, path);
    if (err != 0) {
        ::CloseHandle(file);
        throw fail(err);
    }
    fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
    if (fd_ < 0) {
        ::CloseHandle(file);
        throw fail(ERROR_TOO_MANY_OPEN_FILES);
    }
}

StoreLock::~StoreLock() {
    // Closing the file releases the lock.
    if (fd_ >= 0) ::_close(fd_);
}

StoreLock::StoreLock(StoreLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

StoreLock& StoreLock::operator=(StoreLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::_close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

}  // namespace youtrack_config
#endif
