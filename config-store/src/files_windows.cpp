#ifdef _WIN32
// The file helpers on Windows. "Owner-only" is a protected access list that grants the current
// user full control and nobody else anything (what 0600 and 0700 say on POSIX); an atomic write
// goes to a temporary file beside the target that is flushed and then moved over it.
#include "youtrack_config/files.hpp"

#include <windows.h>
#include <aclapi.h>
#include <io.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <vector>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "temporary_files.hpp"
#include "text.hpp"
#include "youtrack_client/win32.hpp"

namespace fs = std::filesystem;
using youtrack_client::Error;
using youtrack_client::win32::system_error;
using youtrack_client::win32::throw_system_error;

namespace youtrack_config {
namespace {

struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    Handle() = default;
    explicit Handle(HANDLE handle) : h(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    bool valid() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
    void reset() {
        if (valid()) ::CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
};

// A security descriptor whose protected access list grants only the current user, for new
// files and directories (directories pass the entry on to what is created inside them).
class OwnerOnly {
public:
    explicit OwnerOnly(bool directory) {
        Handle token;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token.h)) fail(::GetLastError());
        DWORD size = 0;
        ::GetTokenInformation(token.h, TokenUser, nullptr, 0, &size);
        user_.resize(size);
        if (!::GetTokenInformation(token.h, TokenUser, user_.data(), size, &size)) fail(::GetLastError());
        PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
        acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid));
        auto* acl = reinterpret_cast<ACL*>(acl_.data());
        const DWORD inherit = directory ? (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) : 0;
        if (!::InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) ||
            !::AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, sid) ||
            !::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !::SetSecurityDescriptorOwner(&descriptor_, sid, FALSE) ||
            !::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
            !::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
            fail(::GetLastError());
        }
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = &descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;

    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

private:
    [[noreturn]] static void fail(DWORD code) { throw system_error(code); }

    std::vector<unsigned char> user_;
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

std::wstring wide(const fs::path& path) { return path.wstring(); }

bool is_dir(const fs::path& path) {
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates `dir` and its missing parents with the owner-only access list; returns 0 or a system
// error code. Directories that exist are left as they are.
DWORD create_private_dirs(const fs::path& dir) {
    OwnerOnly security(true);
    fs::path prefix = dir.root_path();
    for (const fs::path& part : dir.relative_path()) {
        prefix /= part;
        if (::CreateDirectoryW(wide(prefix).c_str(), security.attributes())) continue;
        const DWORD err = ::GetLastError();
        if (err == ERROR_ALREADY_EXISTS) {
            if (!is_dir(prefix)) return ERROR_DIRECTORY;
            continue;
        }
        // A component we may not create but that exists already is fine.
        if (is_dir(prefix)) continue;
        return err;
    }
    return 0;
}

// A symbolic link at `path` is followed so that the link itself survives; its target is the
// file that gets replaced.
fs::path write_target(const fs::path& path) {
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
    Handle file(::CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) return path;
    std::wstring final_path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(file.h, final_path.data(), static_cast<DWORD>(final_path.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return path;
        if (n < final_path.size()) {
            final_path.resize(n);
            break;
        }
        final_path.resize(n);
    }
    // "\\?\C:\dir\file" -> "C:\dir\file"; "\\?\UNC\server\share" -> "\\server\share".
    if (final_path.rfind(LR"(\\?\UNC\)", 0) == 0) return fs::path(L"\\\\" + final_path.substr(8));
    if (final_path.rfind(LR"(\\?\)", 0) == 0) return fs::path(final_path.substr(4));
    return fs::path(final_path);
}

// A fresh, unused name beside `target`, created empty with `security` (null: the directory's
// inherited access list) and opened for writing, and handed to the watch in the same step, which
// Ctrl-C does not split. Deleting it stays allowed while it is open: the Ctrl-C clean-up removes
// a half-written file that another thread still holds.
DWORD create_temp_beside(const fs::path& target, SECURITY_ATTRIBUTES* security, fs::path& name, Handle& file,
                         detail::WatchedFile& watched) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target.parent_path() / fmt::format(L".{}.tmp-{:012x}", target.filename().wstring(), random() & 0xFFFFFFFFFFFFull);
        const std::string shown = youtrack_client::win32::to_utf8(name.wstring());
        const detail::HeldInterrupts held;
        file.h = ::CreateFileW(wide(name).c_str(), GENERIC_READ | GENERIC_WRITE | WRITE_DAC | DELETE, FILE_SHARE_DELETE,
                               security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file.valid()) {
            watched.watch(shown);
            return 0;
        }
        const DWORD err = ::GetLastError();
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return err;
    }
    return ERROR_FILE_EXISTS;
}

DWORD write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return ::GetLastError();
        bytes.remove_prefix(written);
    }
    return 0;
}

// Moves the finished temporary file to the target. A reader or a virus scanner holding the target
// open for a moment makes the move fail with a sharing error; it is tried again briefly.
DWORD move_into_place(const fs::path& temp, const fs::path& target, bool replace) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    for (int attempt = 0;; ++attempt) {
        if (::MoveFileExW(wide(temp).c_str(), wide(target).c_str(), flags)) return 0;
        const DWORD err = ::GetLastError();
        if ((err != ERROR_SHARING_VIOLATION && err != ERROR_ACCESS_DENIED) || attempt >= 10 || is_dir(target)) return err;
        ::Sleep(20);
    }
}

// Gives the temporary file the access list of the file it replaces, so that replacing a file
// keeps who may read it; a list that cannot be read leaves the inherited one.
void copy_access_list(const fs::path& from, HANDLE to) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring source = wide(from);
    if (::GetNamedSecurityInfoW(source.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &descriptor) != ERROR_SUCCESS) {
        return;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    const SECURITY_INFORMATION which = DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED)
                                                                        ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                        : UNPROTECTED_DACL_SECURITY_INFORMATION);
    ::SetSecurityInfo(to, SE_FILE_OBJECT, which, nullptr, nullptr, dacl, nullptr);
    ::LocalFree(descriptor);
}

// Writes `bytes` to a new file beside `target` and moves it there; returns 0 or a system error
// code. The temporary file never outlives the call.
DWORD write_beside(const fs::path& target, std::string_view bytes, SECURITY_ATTRIBUTES* security, bool keep_access,
                   bool replace) {
    fs::path temp;
    Handle file;
    detail::WatchedFile watched;
    if (DWORD err = create_temp_beside(target, security, temp, file, watched); err != 0) return err;
    auto fail = [&](DWORD err) {
        file.reset();
        ::DeleteFileW(wide(temp).c_str());
        return err;
    };
    if (keep_access) copy_access_list(target, file.h);
    if (DWORD err = write_all(file.h, bytes); err != 0) return fail(err);
    if (!::FlushFileBuffers(file.h)) return fail(::GetLastError());
    file.reset();
    if (DWORD err = move_into_place(temp, target, replace); err != 0) return fail(err);
    watched.forget();
    return 0;
}

// Only regular files are replaced.
void require_replaceable(const fs::path& target) {
    const DWORD attributes = ::GetFileAttributesW(wide(target).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw system_error(ERROR_ACCESS_DENIED);
}

bool path_exists(const fs::path& path) { return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool is_link(const fs::path& path) {
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

void ensure_app_dir(const fs::path& dir) {
    if (DWORD err = create_private_dirs(dir); err != 0) throw_system_error(fmt::format("create {}", dir.string()), err);
}

void write_secure(const fs::path& path, std::string_view bytes) {
    const fs::path parent = path.parent_path();
    if (!parent.empty()) {
        if (DWORD err = create_private_dirs(parent); err != 0) throw_system_error(fmt::format("create {}", parent.string()), err);
    }
    if (path.filename().empty()) throw_system_error(fmt::format("write {}", path.string()), ERROR_ACCESS_DENIED);
    OwnerOnly security(false);
    if (DWORD err = write_beside(write_target(path), bytes, security.attributes(), false, true); err != 0)
        throw_system_error(fmt::format("write {}", path.string()), err);
}

// Without `follow_link` a link at `path` is replaced itself, like a file, and keeps nothing of it.
void write_file_atomic(const fs::path& path, std::string_view bytes, bool replace, bool follow_link) {
    if (path.filename().empty()) throw system_error(ERROR_ACCESS_DENIED);
    const fs::path target = follow_link ? write_target(path) : path;
    require_replaceable(target);
    const bool keep_access = path_exists(target) && (follow_link || !is_link(target));
    if (DWORD err = write_beside(target, bytes, nullptr, keep_access, replace); err != 0) throw system_error(err);
}

// fd_ holds a C runtime descriptor that owns the temporary file's handle.
// Without `follow_link` a link at `path` is replaced itself, like a file, and keeps nothing of it.
StreamingFileWriter::StreamingFileWriter(const fs::path& path, bool follow_link) {
    if (path.filename().empty()) throw system_error(ERROR_ACCESS_DENIED);
    target_ = follow_link ? write_target(path) : path;
    require_replaceable(target_);
    fs::path temp;
    Handle file;
    detail::WatchedFile watched;
    if (DWORD err = create_temp_beside(target_, nullptr, temp, file, watched); err != 0) throw system_error(err);
    if (path_exists(target_) && (follow_link || !is_link(target_))) copy_access_list(target_, file.h);
    fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(file.h), _O_BINARY);
    if (fd_ < 0) {
        file.reset();
        ::DeleteFileW(wide(temp).c_str());
        throw system_error(ERROR_TOO_MANY_OPEN_FILES);
    }
    file.h = INVALID_HANDLE_VALUE;  // owned by fd_ now
    temp_ = youtrack_client::win32::to_utf8(temp.wstring());
    watched_ = watched.release();
}

StreamingFileWriter::~StreamingFileWriter() {
    if (fd_ >= 0) ::_close(fd_);
    if (!temp_.empty()) ::DeleteFileW(youtrack_client::win32::to_wide(temp_).c_str());
    detail::forget_file(watched_);
}

void StreamingFileWriter::write(std::string_view bytes) {
    if (DWORD err = write_all(reinterpret_cast<HANDLE>(::_get_osfhandle(fd_)), bytes); err != 0) throw system_error(err);
}

void StreamingFileWriter::restart() {
    const HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(file)) throw system_error(::GetLastError());
}

void StreamingFileWriter::commit() {
    if (!::FlushFileBuffers(reinterpret_cast<HANDLE>(::_get_osfhandle(fd_)))) throw system_error(::GetLastError());
    ::_close(fd_);
    fd_ = -1;
    if (DWORD err = move_into_place(fs::path(youtrack_client::win32::to_wide(temp_)), target_, true); err != 0) throw system_error(err);
    temp_.clear();
    detail::forget_file(watched_);
}

InPlaceWriter::InPlaceWriter(const fs::path& path) {
    fd_ = ::_wopen(wide(path).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (fd_ < 0) throw youtrack_client::os_error(errno);
}

InPlaceWriter::~InPlaceWriter() { ::_close(fd_); }

void InPlaceWriter::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30));
        const int n = ::_write(fd_, bytes.data(), chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw youtrack_client::os_error(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        written_ += static_cast<std::uint64_t>(n);
    }
}

std::string read_file(const fs::path& path, std::size_t max_size) {
    Handle file(::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) throw system_error(::GetLastError());
    std::string content;
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(file.h, &size) && size.QuadPart > 0) {
        // Sized up front so that growing the text leaves no copies of a token behind.
        content.reserve(std::min<std::size_t>(static_cast<std::size_t>(size.QuadPart), max_size) + 1);
    }
    auto wipe = [&] {
        if (content.capacity() > 0) ::SecureZeroMemory(content.data(), content.capacity());
        content.clear();
    };
    char buffer[16384];
    DWORD err = 0;
    bool too_large = false;
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(file.h, buffer, sizeof buffer, &n, nullptr)) {
            err = ::GetLastError();
            if (err == ERROR_BROKEN_PIPE) err = 0;  // the writer of a pipe is done
            break;
        }
        if (n == 0) break;
        if (content.size() + n > max_size) {
            too_large = true;
            break;
        }
        content.append(buffer, n);
    }
    ::SecureZeroMemory(buffer, sizeof buffer);
    if (err != 0) {
        wipe();
        throw system_error(err);
    }
    if (too_large) {
        wipe();
        throw Error(fmt::format("file is larger than {} MiB", max_size / (1024 * 1024)));
    }
    return content;
}

std::string read_text_file(const fs::path& path, std::size_t max_size) {
    std::string content = read_file(path, max_size);
    if (!text::is_valid_utf8(content)) {
        if (content.capacity() > 0) ::SecureZeroMemory(content.data(), content.capacity());
        throw Error("stream did not contain valid UTF-8");
    }
    return content;
}

bool metadata_readable(const fs::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return ::GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data) != 0;
}

std::vector<std::string> directory_entry_names(const fs::path& dir) {
    WIN32_FIND_DATAW entry{};
    HANDLE search = ::FindFirstFileExW((dir / L"*").wstring().c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                       nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD err = ::GetLastError();
        // A file where the directory should be fails the search with a code that varies (an
        // invalid name, a missing path); it is reported as what it is.
        if (path_exists(dir) && !is_dir(dir)) err = ERROR_DIRECTORY;
        throw Error(fmt::format("read {}", youtrack_client::win32::to_utf8(dir.wstring())),
                    std::make_exception_ptr(system_error(err)));
    }
    std::vector<std::string> names;
    for (;;) {
        const std::wstring_view name(entry.cFileName);
        if (name != L"." && name != L"..") names.push_back(youtrack_client::win32::to_utf8(name));
        if (!::FindNextFileW(search, &entry)) {
            const DWORD err = ::GetLastError();
            ::FindClose(search);
            if (err != ERROR_NO_MORE_FILES) throw system_error(err);
            break;
        }
    }
    return names;
}

std::optional<Error> remove_file(const fs::path& path, bool missing_ok) {
    if (::DeleteFileW(wide(path).c_str())) return std::nullopt;
    const DWORD err = ::GetLastError();
    if (missing_ok && (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)) return std::nullopt;
    return system_error(err);
}

}  // namespace youtrack_config
#endif
