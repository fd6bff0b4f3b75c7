#pragma once
// Shared helpers of the configuration-store tests: real temporary directories, error chains, and
// the few things that differ between POSIX and Windows (owner-only checks, the system's error texts).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <random>

#include "access_windows.hpp"
#include "youtrack_client/win32.hpp"
#else
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "youtrack_client/error.hpp"

namespace config_store_test {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with its content. On Windows
// its name holds a letter outside ASCII, so that every test there also runs through a path that
// only the wide API names right.
class TempDir {
public:
    TempDir() {
#ifdef _WIN32
        std::random_device random;
        for (int attempt = 0; path_.empty(); ++attempt) {
            const fs::path candidate =
                fs::temp_directory_path() / (L"config-store-test-\u00FC-" + std::to_wstring(random()));
            // Creating the directory is the claim on the name: it fails where the name is taken.
            if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
                path_ = candidate;
            } else if (::GetLastError() != ERROR_ALREADY_EXISTS || attempt == 100) {
                throw std::runtime_error("cannot create a temporary directory");
            }
        }
#else
        std::string pattern = (fs::temp_directory_path() / "config-store-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
#endif
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& rest) const { return path_ / rest; }

private:
    fs::path path_;
};

inline void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write test file " + path.string());
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifndef _WIN32
// The permission bits of a file or directory (not following links).
inline unsigned mode_of(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0xFFFF;
    return st.st_mode & 07777;
}

// Only the owner may use `path`: mode 0600 for a file, 0700 for a directory. (On Windows the
// same is an access list, checked by access_windows.hpp.)
inline void expect_owner_only(const fs::path& path, bool directory) {
    EXPECT_EQ(mode_of(path), directory ? 0700u : 0600u) << path;
}
#endif

// Sets the process umask for the lifetime of the object. Windows has no umask that matters: who
// may use a new file comes from access lists there.
class UmaskGuard {
public:
#ifdef _WIN32
    explicit UmaskGuard(unsigned) {}
#else
    explicit UmaskGuard(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskGuard() { ::umask(old_); }
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;

private:
    mode_t old_;
#endif
};

// The system's texts for the failures the tests provoke, as the code under test reports them:
// the C library's on POSIX, the system's own messages with their Windows error codes on Windows.
namespace os_text {
#ifdef _WIN32
inline std::string of(unsigned long code) { return youtrack_client::win32::system_error(code).message(); }
inline std::string no_such_file() { return of(ERROR_FILE_NOT_FOUND); }
// Windows refuses to open a directory as a file, or to put a file in its place, as access denied.
inline std::string is_a_directory() { return of(ERROR_ACCESS_DENIED); }
inline std::string not_a_directory() { return of(ERROR_DIRECTORY); }
inline std::string file_exists() { return of(ERROR_ALREADY_EXISTS); }
#else
inline std::string no_such_file() { return "No such file or directory (os error 2)"; }
inline std::string is_a_directory() { return "Is a directory (os error 21)"; }
inline std::string not_a_directory() { return "Not a directory (os error 20)"; }
inline std::string file_exists() { return "File exists (os error 17)"; }
#endif
}  // namespace os_text

// The error chain (outermost first) that `step` throws; empty when it does not throw.
inline std::vector<std::string> chain_of(const std::function<void()>& step) {
    try {
        step();
    } catch (...) {
        return youtrack_client::error_chain(std::current_exception());
    }
    return {};
}

// Every entry name of a directory (in UTF-8), sorted.
inline std::vector<std::string> entries_of(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace config_store_test
