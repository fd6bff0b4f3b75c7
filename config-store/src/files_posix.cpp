#include "youtrack_config/files.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <dirent.h>
#include <unistd.h>

#include <fmt/format.h>

#include "no_replace_posix.hpp"
#include "temporary_files.hpp"
#include "text.hpp"
#include "youtrack_client/error.hpp"
#include "youtrack_client/system_services.hpp"
#include "youtrack_config/secret_string.hpp"

namespace fs = std::filesystem;
using youtrack_client::Error;
using youtrack_client::os_error;

namespace youtrack_config {
namespace {

// mkdir -p with owner-only permissions for what it creates; returns 0 or an errno value.
int create_private_dirs(const fs::path& dir) {
    fs::path prefix;
    for (const fs::path& part : dir) {
        prefix /= part;
        if (::mkdir(prefix.c_str(), 0700) == 0) {
            // mkdir honours the umask; make the mode exactly owner-only.
            if (::chmod(prefix.c_str(), 0700) != 0) return errno;
            continue;
        }
        int err = errno;
        struct stat st {};
        if (err == EEXIST) {
            if (::stat(prefix.c_str(), &st) != 0) return errno;
            if (!S_ISDIR(st.st_mode)) return ENOTDIR;
            continue;
        }
        // A component we may not create but that exists already (for example "/" or a
        // directory we cannot write to) is fine.
        if (::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        return err;
    }
    return 0;
}

// The file that a write to `path` replaces: a symbolic link is followed so that the link
// itself survives (dot-file managers keep configuration files as links).
fs::path write_target(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            fs::path target(resolved);
            std::free(resolved);
            return target;
        }
    }
    return path;
}

// Writes all of `bytes`, adding to `written` what went out; returns 0 or an errno value.
int write_all(int fd, std::string_view bytes, std::uint64_t* written = nullptr) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        if (written != nullptr) *written += static_cast<std::uint64_t>(n);
    }
    return 0;
}

// Makes the last change of directory `dir` durable; a failure here no longer endangers content.
void sync_directory(const fs::path& dir) {
    const int dir_fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
}

// Creates a fresh temporary file beside `target` and hands it to the watch in one step that no
// interrupt splits. Returns the descriptor, or -1 with errno set.
int create_temp_beside(const fs::path& target, std::string& name, detail::WatchedFile& watched) {
    const std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int err = 0;
    int fd = -1;
    {
        const detail::HeldInterrupts held;
        fd = ::mkostemp(buffer.data(), O_CLOEXEC);
        if (fd < 0) {
            err = errno;
        } else {
            name = buffer.data();
            watched.watch(name);
        }
    }
    if (fd < 0) errno = err;
    return fd;
}

int link_file(const char* from, const char* to) { return ::link(from, to); }

int rename_noreplace(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

// "Not supported" (one number on Linux, two on some systems).
bool not_supported(int err) { return err == ENOTSUP || err == EOPNOTSUPP; }

// How the file system says that it makes no hard links.
bool no_hard_links(int err) { return err == EPERM || err == EXDEV || err == ENOSYS || err == EMLINK || not_supported(err); }

// How the file system or the kernel says that a rename cannot refuse to replace.
bool no_noreplace_rename(int err) { return err == EINVAL || err == ENOSYS || not_supported(err); }

// Creates `target` with `bytes` where nothing is, the last way to place a file without replacing
// anything. The file is not whole until the call returns, so it is handed to the watch and
// removed again when writing it fails. Returns 0 or an errno value (EEXIST when anything, a
// dangling link included, is there).
int create_exclusively(const fs::path& target, std::string_view bytes, mode_t mode) {
    detail::WatchedFile watched;
    int fd = -1;
    int err = 0;
    {
        const detail::HeldInterrupts held;
        fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) err = errno;
        else watched.watch(target.string());
    }
    if (fd < 0) return err;
    if (::fchmod(fd, mode) != 0 || (err = write_all(fd, bytes)) != 0 || ::fsync(fd) != 0) {
        if (err == 0) err = errno;
        ::close(fd);
        ::unlink(target.c_str());
        return err;
    }
    if (::close(fd) != 0) {
        err = errno;
        ::unlink(target.c_str());
        return err;
    }
    return 0;
}

// Puts the finished temporary file `temp` at `target`, which must not exist: a hard link, or
// where the file system makes none, a rename that refuses to replace, or where that is not
// supported either, a copy created exclusively. Returns 0 or an errno value (EEXIST when
// anything is there). `moved` tells whether `temp` is gone.
int place_without_replacing(const char* temp, const fs::path& target, std::string_view bytes, mode_t mode,
                            bool& moved) {
    const detail::NoReplaceCalls& calls = detail::no_replace_calls();
    moved = false;
    if (calls.link(temp, target.c_str()) == 0) return 0;
    if (const int err = errno; !no_hard_links(err)) return err;
    if (calls.rename_noreplace(temp, target.c_str()) == 0) {
        moved = true;
        return 0;
    }
    if (const int err = errno; !no_noreplace_rename(err)) return err;
    return create_exclusively(target, bytes, mode);
}

// Writes all bytes to a fresh file beside `target` with permission bits `mode`, then moves
// it to the target: renamed over it when `replace`, else placed where nothing may be replaced,
// which fails with EEXIST when anything is there by then. Returns 0 or an errno value; the
// temporary file never outlives the call.
int write_beside(const fs::path& target, std::string_view bytes, mode_t mode, bool replace) {
    std::string name;
    detail::WatchedFile watched;
    int fd = create_temp_beside(target, name, watched);
    if (fd < 0) return errno;
    auto fail = [&](int err) {
        if (fd >= 0) ::close(fd);
        ::unlink(name.c_str());
        return err;
    };
    if (::fchmod(fd, mode) != 0) return fail(errno);
    if (int err = write_all(fd, bytes); err != 0) return fail(err);
    if (::fsync(fd) != 0) return fail(errno);
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail(errno);
    if (replace) {
        if (::rename(name.c_str(), target.c_str()) != 0) return fail(errno);
    } else {
        bool moved = false;
        if (int err = place_without_replacing(name.c_str(), target, bytes, mode, moved); err != 0) return fail(err);
        if (!moved) ::unlink(name.c_str());
    }
    watched.forget();
    sync_directory(target.parent_path());
    return 0;
}

int replace_atomically(const fs::path& target, std::string_view bytes) {
    return write_beside(target, bytes, 0600, true);
}

bool is_link(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The permission bits a newly created file gets: 0666 less the process's umask.
mode_t new_file_mode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The permission bits of the file that replaces `target`: those of the regular file there, or
// those of a new file. Anything else there (a directory, a device) is not replaced.
mode_t replacement_mode(const fs::path& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return new_file_mode();
    if (!S_ISREG(st.st_mode)) throw os_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return st.st_mode & 07777;
}

}  // namespace

detail::NoReplaceCalls& detail::no_replace_calls() {
    static NoReplaceCalls calls{link_file, rename_noreplace};
    return calls;
}

void ensure_app_dir(const fs::path& dir) {
    if (int err = create_private_dirs(dir); err != 0) throw os_error(fmt::format("create {}", dir.string()), err);
}

void write_secure(const fs::path& path, std::string_view bytes) {
    fs::path parent = path.parent_path();
    if (!parent.empty()) {
        if (int err = create_private_dirs(parent); err != 0) {
            throw os_error(fmt::format("create {}", parent.string()), err);
        }
    }
    if (path.filename().empty()) throw os_error(fmt::format("write {}", path.string()), EISDIR);
    if (int err = replace_atomically(write_target(path), bytes); err != 0) {
        throw os_error(fmt::format("write {}", path.string()), err);
    }
}

void write_file_atomic(const fs::path& path, std::string_view bytes, bool replace, bool follow_link) {
    if (path.filename().empty()) throw os_error(EISDIR);
    const fs::path target = follow_link ? write_target(path) : path;
    const mode_t mode = (!follow_link && is_link(path)) ? new_file_mode() : replacement_mode(target);
    if (int err = write_beside(target, bytes, mode, replace); err != 0) throw os_error(err);
}

StreamingFileWriter::StreamingFileWriter(const fs::path& path, bool follow_link) {
    if (path.filename().empty()) throw os_error(EISDIR);
    target_ = follow_link ? write_target(path) : path;
    const mode_t mode = (!follow_link && is_link(path)) ? new_file_mode() : replacement_mode(target_);
    detail::WatchedFile watched;
    fd_ = create_temp_beside(target_, temp_, watched);
    if (fd_ < 0) throw os_error(errno);
    if (::fchmod(fd_, mode) != 0) {
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        ::unlink(temp_.c_str());
        throw os_error(err);
    }
    watched_ = watched.release();
}

StreamingFileWriter::~StreamingFileWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
    detail::forget_file(watched_);
}

void StreamingFileWriter::write(std::string_view bytes) {
    if (int err = write_all(fd_, bytes); err != 0) throw os_error(err);
}

void StreamingFileWriter::restart() {
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) throw os_error(errno);
}

void StreamingFileWriter::commit() {
    if (::fsync(fd_) != 0) throw os_error(errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) throw os_error(errno);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) throw os_error(errno);
    temp_.clear();
    detail::forget_file(watched_);
    sync_directory(target_.parent_path());
}

InPlaceWriter::InPlaceWriter(const fs::path& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) throw os_error(errno);
}

InPlaceWriter::~InPlaceWriter() { ::close(fd_); }

void InPlaceWriter::write(std::string_view bytes) {
    if (int err = write_all(fd_, bytes, &written_); err != 0) throw os_error(err);
}

std::string read_file(const fs::path& path, std::size_t max_bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw os_error(errno);
    std::string content;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        // Sized up front so that growing the text leaves no copies of a token behind.
        content.reserve(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), max_bytes) + 1);
    }
    char buffer[16384];
    int err = 0;
    bool too_large = false;
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (n == 0) break;
        if (content.size() + static_cast<std::size_t>(n) > max_bytes) {
            too_large = true;
            break;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    youtrack_client::system::secure_wipe(buffer, sizeof buffer);
    if (err != 0) {
        wipe_string(content);
        throw os_error(err);
    }
    if (too_large) {
        wipe_string(content);
        throw Error(fmt::format("file is larger than {} MiB", max_bytes / (1024 * 1024)));
    }
    return content;
}

std::string read_text_file(const fs::path& path, std::size_t max_size) {
    std::string content = read_file(path, max_size);
    if (!text::is_valid_utf8(content)) {
        wipe_string(content);
        throw Error("stream did not contain valid UTF-8");
    }
    return content;
}

bool metadata_readable(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> directory_entry_names(const fs::path& dir) {
    DIR* stream = ::opendir(dir.c_str());
    if (stream == nullptr) {
        const int err = errno;
        throw os_error(fmt::format("read {}", dir.string()), err);
    }
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) {
            int err = errno;
            ::closedir(stream);
            if (err != 0) throw os_error(err);
            break;
        }
        names.emplace_back(entry->d_name);
    }
    return names;
}

std::optional<Error> remove_file(const fs::path& path, bool missing_ok) {
    if (::unlink(path.c_str()) == 0 || (missing_ok && errno == ENOENT)) return std::nullopt;
    return os_error(errno);
}

}  // namespace youtrack_config
