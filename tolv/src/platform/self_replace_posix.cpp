// On POSIX a rename replaces the running program's file: the program keeps running from the
// old file, which the system frees once nothing holds it.
#include "platform/self_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <fmt/format.h>

#include "platform/process.hpp"
#include "platform/signals.hpp"

namespace tolv::platform {

std::optional<std::string_view> update_asset_name() {
#if defined(__linux__) && defined(__x86_64__)
    return "tolv-linux-x86_64";
#else
    return std::nullopt;
#endif
}

std::string_view owned_executable_example() { return "~/.local/bin/tolv"; }

std::optional<WriteProbeFailure> probe_write_access(const std::filesystem::path& dir) {
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    const std::filesystem::path probe = dir / fmt::format(".tolv-update-probe-{}-{}", ::getpid(), nanos < 0 ? 0 : nanos);
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int err = errno;
        return WriteProbeFailure{err == EACCES || err == EPERM, youtrack_client::os_error(err)};
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return std::nullopt;
}

void write_new_executable(const std::filesystem::path& staging, std::string_view bytes, std::filesystem::perms mode,
                          std::optional<RemoveOnInterrupt>& remove_on_interrupt) {
    const std::string name = staging.string();
    int fd = -1;
    {
        // The file and its clean-up come in one step that no interrupt splits: the clean-up
        // never stands for a name that someone else's file has.
        const DeferInterrupts creating;
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
        if (fd < 0) throw youtrack_client::os_error(errno);
        remove_on_interrupt.emplace(name);
    }
    int err = 0;
    std::string_view left = bytes;
    while (!left.empty() && err == 0) {
        const ssize_t n = ::write(fd, left.data(), left.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        else left.remove_prefix(static_cast<std::size_t>(n));
    }
    if (err == 0 && ::fchmod(fd, static_cast<mode_t>(mode & std::filesystem::perms::all)) != 0) err = errno;
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        // The file was made above, where nothing was: it is ours to remove, with its clean-up.
        const DeferInterrupts removing;
        ::unlink(name.c_str());
        remove_on_interrupt.reset();
        throw youtrack_client::os_error(err);
    }
}

void replace_running_executable(const std::filesystem::path& staged, const std::filesystem::path& executable) {
    if (::rename(staged.c_str(), executable.c_str()) != 0) throw youtrack_client::os_error(errno);
}

}  // namespace tolv::platform
