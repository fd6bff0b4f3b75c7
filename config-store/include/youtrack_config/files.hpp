#pragma once
// File helpers of the configuration store: owner-only atomic writes and bounded reads.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "youtrack_client/error.hpp"

namespace youtrack_config {

// Configuration files are small; anything larger than this is refused rather than read
// (a path such as /dev/zero must not exhaust memory).
inline constexpr std::size_t max_config_file_size = 4 * 1024 * 1024;

// Creates `dir` and every missing parent; directories created here are owner-only (0700),
// existing ones are left as they are. Failure: "create {dir}" over the system's error.
void ensure_app_dir(const std::filesystem::path& dir);

// Writes `bytes` to `path`, replacing any previous content, readable and writable by the
// owner only (0600, also when the file existed with wider permissions). The parent directory
// is created when missing ("create {parent}"). The bytes go to a temporary file in the same
// directory that is renamed over the target, so a failed write leaves the old file intact;
// a symbolic link at `path` is kept and its target replaced. Failure: "write {path}" over
// the system's error.
void write_secure(const std::filesystem::path& path, std::string_view bytes);

// Writes `bytes` to `path` through a temporary file in the same directory that is then moved
// into place, so that a failure at any step leaves the old content intact. An existing file
// keeps its permission bits, and a symbolic link at `path` is kept and its target replaced;
// a new file gets 0666 less the umask. With `follow_link` false a symbolic link at `path` is
// itself replaced (as a new file) and what it points to is never touched (for names that come
// from the service). With `replace` false nothing that exists at `path` is ever replaced (the
// move fails with "File exists" even when the entry appeared after a check), also on file
// systems without hard links. Throws `youtrack_client::Error` with the system's message (no
// path: callers add their own context).
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes, bool replace = true,
                       bool follow_link = true);

// A file written piece by piece (a download that is never held in memory whole): the pieces go
// to a temporary file beside `path` that commit() moves into place, so the old content stays
// until the new one is complete, and a writer dropped without commit() removes its temporary
// file. Target and permission bits as write_file_atomic; with `follow_link` false a symbolic
// link at `path` is itself replaced and what it points to is never touched (for names that come
// from the service). Failures throw `youtrack_client::Error` with the system's message (no
// path: callers add their own context).
class StreamingFileWriter {
public:
    explicit StreamingFileWriter(const std::filesystem::path& path, bool follow_link = true);
    ~StreamingFileWriter();
    StreamingFileWriter(const StreamingFileWriter&) = delete;
    StreamingFileWriter& operator=(const StreamingFileWriter&) = delete;

    void write(std::string_view bytes);
    // Drops everything written so far.
    void restart();
    // Flushes the file to disk and moves it over the target.
    void commit();
    // The temporary file; empty once committed.
    const std::string& temp_path() const { return temp_; }

private:
    std::filesystem::path target_;
    std::string temp_;
    int fd_ = -1;
    int watched_ = -1;  // the temporary file's number with the TemporaryFileWatch
};

// An existing file (a device or a pipe the user named, such as /dev/stdout) opened for writing
// in place, and closed when this ends. Failures throw `youtrack_client::Error` with the system's
// message (no path: callers add their own context).
class InPlaceWriter {
public:
    explicit InPlaceWriter(const std::filesystem::path& path);
    ~InPlaceWriter();
    InPlaceWriter(const InPlaceWriter&) = delete;
    InPlaceWriter& operator=(const InPlaceWriter&) = delete;

    // Writes all of `bytes`.
    void write(std::string_view bytes);
    // The bytes passed on so far, those of a write that failed part way included.
    std::uint64_t written() const { return written_; }

private:
    int fd_ = -1;
    std::uint64_t written_ = 0;
};

// Temporary files and interrupts. A program that must leave no temporary file behind when an
// interrupt (a signal, Ctrl-C) ends it installs a watch at start-up. Every temporary file that
// the writers above make is then created and handed to the watch in one step that the watch
// keeps interrupts from splitting, and taken back once it is in place or removed. So is a file
// that a write without `replace` creates in place, where no hard link can be made, until it is
// whole. Without a watch nothing is handed over.
class TemporaryFileWatch {
public:
    virtual ~TemporaryFileWatch() = default;
    // Interrupts wait from hold() to the matching release().
    virtual void hold() noexcept = 0;
    virtual void release() noexcept = 0;
    // Keeps `path` (on Windows in UTF-8) for removal when an interrupt ends the program; the
    // number returned goes to forget(), a negative one when the path could not be kept.
    virtual int watch(const std::string& path) noexcept = 0;
    virtual void forget(int id) noexcept = 0;
};

// Installs `watch` (null: none) for the writes that follow and returns the one it replaces.
// Not to be called while a write is under way.
TemporaryFileWatch* set_temporary_file_watch(TemporaryFileWatch* watch) noexcept;

// Reads a whole file, at most `max_bytes` of it: a larger file is refused with "file is larger
// than {N} MiB" before more than the bound is held. Other failures throw
// `youtrack_client::Error` with the system's message (no path: callers add their own
// context). The read buffers are wiped, so a token read this way leaves no copy behind.
std::string read_file(const std::filesystem::path& path, std::size_t max_bytes);

// Reads a whole file as UTF-8 text (`read_file`, then the UTF-8 check). Throws `youtrack_client::Error` with the system's
// message (no path: callers add their own context) when the file cannot be read, is larger
// than `max_size`, or is not valid UTF-8.
std::string read_text_file(const std::filesystem::path& path, std::size_t max_size = max_config_file_size);

// True when the metadata of `path` can be read (following symbolic links).
bool metadata_readable(const std::filesystem::path& path);

// The names of the entries of directory `dir` (on Windows in UTF-8), in the order the system
// gives them. Failures: "read {dir}" over the system's error when the directory cannot be
// opened; the system's error alone when reading it fails.
std::vector<std::string> directory_entry_names(const std::filesystem::path& dir);

// Removes the file at `path` (a symbolic link itself, not its target). Returns the system's
// error when that fails (no path: callers add their own context), nothing when it worked; with
// `missing_ok` a path where nothing is counts as removed.
std::optional<youtrack_client::Error> remove_file(const std::filesystem::path& path, bool missing_ok = false);

}  // namespace youtrack_config
