// Atomic file replacement for files the user owns: permissions kept, links kept, no
// half-written file after a failure, and no replacement where none was asked for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

#include "test_support.hpp"
#include "youtrack_client/paths.hpp"
#include "youtrack_config/files.hpp"
#ifndef _WIN32
#include "no_replace_posix.hpp"
#endif

namespace {

using namespace config_store_test;
using ::testing::HasSubstr;

// Records what the writers hand to the watch, and in what state the file and the interrupts were.
class RecordingWatch : public youtrack_config::TemporaryFileWatch {
public:
    struct Entry {
        std::string path;
        bool existed;    // when it was handed over
        bool held;       // interrupts held back then
        bool forgotten = false;
    };

    RecordingWatch() : previous_(youtrack_config::set_temporary_file_watch(this)) {}
    ~RecordingWatch() override { youtrack_config::set_temporary_file_watch(previous_); }

    void hold() noexcept override { ++held_; }
    void release() noexcept override { --held_; }
    int watch(const std::string& path) noexcept override {
        entries.push_back({path, fs::exists(youtrack_client::path_from_utf8(path)), held_ > 0});
        return static_cast<int>(entries.size()) - 1;
    }
    void forget(int id) noexcept override { entries.at(static_cast<std::size_t>(id)).forgotten = true; }

    int held() const { return held_; }
    std::vector<Entry> entries;

private:
    youtrack_config::TemporaryFileWatch* previous_;
    int held_ = 0;
};

TEST(WriteFileAtomic, KeepsModeAndLinksAndLeavesNoTemporaryFiles) {
#ifdef _WIN32
    GTEST_SKIP() << "permission bits and umask are POSIX, links need privileges on Windows; there WindowsAtomicWrite."
                    "ReplacingKeepsTheAccessListAndRefusingKeepsTheContent checks the access list";
#else
    TempDir dir;
    const auto file = dir / "notes.md";
    write_file(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    youtrack_config::write_file_atomic(file, "new text");
    EXPECT_EQ(read_file(file), "new text");
    EXPECT_EQ(mode_of(file), 0640u);

    const auto link = dir / "link.md";
    fs::create_symlink("notes.md", link);
    youtrack_config::write_file_atomic(link, "through the link");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(file), "through the link");
    EXPECT_EQ(mode_of(file), 0640u);

    const mode_t old_mask = ::umask(022);
    youtrack_config::write_file_atomic(dir / "fresh.md", "x");
    ::umask(old_mask);
    EXPECT_EQ(mode_of(dir / "fresh.md"), 0644u);
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{"fresh.md", "link.md", "notes.md"}));
#endif
}

TEST(WriteFileAtomic, WithoutReplaceNothingExistingIsTouched) {
#ifdef _WIN32
    GTEST_SKIP() << "a dangling link needs privileges on Windows (std::filesystem cannot make it there); refusing "
                    "to replace is checked by WindowsAtomicWrite.ReplacingKeepsTheAccessListAndRefusingKeepsTheContent";
#endif
    TempDir dir;
    const auto file = dir / "a.md";
    write_file(file, "mine");
    auto chain = chain_of([&] { youtrack_config::write_file_atomic(file, "theirs", false); });
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0], os_text::file_exists());
    EXPECT_EQ(read_file(file), "mine");

    // A dangling link counts as existing: it is never followed.
    fs::create_symlink(dir / "elsewhere.md", dir / "dangling.md");
    EXPECT_FALSE(chain_of([&] { youtrack_config::write_file_atomic(dir / "dangling.md", "x", false); }).empty());
    EXPECT_FALSE(fs::exists(dir / "elsewhere.md"));

    youtrack_config::write_file_atomic(dir / "b.md", "new", false);
    EXPECT_EQ(read_file(dir / "b.md"), "new");
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{"a.md", "b.md", "dangling.md"}));
}

TEST(WriteFileAtomic, FailuresLeaveTheOldFileWhole) {
    TempDir dir;
    EXPECT_FALSE(chain_of([&] { youtrack_config::write_file_atomic(dir / "missing" / "a.md", "x"); }).empty());
    EXPECT_FALSE(fs::exists(dir / "missing"));
    fs::create_directory(dir / "sub");
    EXPECT_EQ(chain_of([&] { youtrack_config::write_file_atomic(dir / "sub", "x"); }).at(0), os_text::is_a_directory());

#ifndef _WIN32
    // Only on POSIX does a directory without write permission stop its owner from writing in it
    // (root writes there anyway); Windows ignores the read-only attribute of a directory.
    if (::geteuid() != 0) {
        const auto file = dir / "ro" / "a.md";
        write_file(file, "keep me");
        ASSERT_EQ(::chmod((dir / "ro").c_str(), 0500), 0);
        EXPECT_FALSE(chain_of([&] { youtrack_config::write_file_atomic(file, "lost?"); }).empty());
        ::chmod((dir / "ro").c_str(), 0700);
        EXPECT_EQ(read_file(file), "keep me");
        EXPECT_EQ(entries_of(dir / "ro"), (std::vector<std::string>{"a.md"}));
    }
#endif
}

// Every temporary file is handed to the watch in the step that creates it, with interrupts held
// back, and taken back once it is in place or gone, so that an interrupt can remove it.
TEST(TemporaryFiles, EveryOneIsWatchedFromItsCreationUntilItIsGone) {
    TempDir dir;
    write_file(dir / "notes.md", "old");
    const struct {
        const char* what;
        std::string target;
        std::function<void()> write;
    } cases[] = {
        {"owner-only write", "config.yml", [&] { youtrack_config::write_secure(dir / "config.yml", "token: x\n"); }},
        {"replacing write", "notes.md", [&] { youtrack_config::write_file_atomic(dir / "notes.md", "new"); }},
        {"write where nothing is", "fresh.md", [&] { youtrack_config::write_file_atomic(dir / "fresh.md", "x", false); }},
        {"refused write", "notes.md",
         [&] { EXPECT_FALSE(chain_of([&] { youtrack_config::write_file_atomic(dir / "notes.md", "x", false); }).empty()); }},
        {"streamed file", "download.bin",
         [&] {
             youtrack_config::StreamingFileWriter writer(dir / "download.bin");
             writer.write("bytes");
             writer.commit();
         }},
        {"streamed file given up", "dropped.bin",
         [&] {
             youtrack_config::StreamingFileWriter writer(dir / "dropped.bin");
             writer.write("bytes");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingWatch watch;
        c.write();
        EXPECT_EQ(watch.held(), 0);
        ASSERT_EQ(watch.entries.size(), 1u);
        const RecordingWatch::Entry& e = watch.entries[0];
        const fs::path temp = youtrack_client::path_from_utf8(e.path);
        EXPECT_EQ(temp.parent_path(), dir.path());
        EXPECT_TRUE(temp.filename().string().starts_with("." + c.target + ".tmp-")) << e.path;
        EXPECT_TRUE(e.existed);
        EXPECT_TRUE(e.held);
        EXPECT_TRUE(e.forgotten);
        EXPECT_FALSE(fs::exists(temp));
    }
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{"config.yml", "download.bin", "fresh.md", "notes.md"}));
}

#ifndef _WIN32
// The calls that place a file without replacing anything, swapped for one test and counted.
struct NoReplaceCallsSwap {
    NoReplaceCallsSwap(int (*link)(const char*, const char*), int (*rename)(const char*, const char*))
        : saved(youtrack_config::detail::no_replace_calls()) {
        real = saved;
        youtrack_config::detail::no_replace_calls() = {link, rename};
        links = renames = 0;
    }
    ~NoReplaceCallsSwap() { youtrack_config::detail::no_replace_calls() = saved; }
    NoReplaceCallsSwap(const NoReplaceCallsSwap&) = delete;
    NoReplaceCallsSwap& operator=(const NoReplaceCallsSwap&) = delete;

    youtrack_config::detail::NoReplaceCalls saved;
    static inline youtrack_config::detail::NoReplaceCalls real;
    static inline int links = 0;
    static inline int renames = 0;

    static int working_link(const char* from, const char* to) {
        ++links;
        return real.link(from, to);
    }
    // What FAT, exFAT, SMB shares and many FUSE systems answer.
    static int no_link(const char*, const char*) {
        ++links;
        errno = EPERM;
        return -1;
    }
    static int working_rename(const char* from, const char* to) {
        ++renames;
        return real.rename_noreplace(from, to);
    }
    // What a file system answers that cannot refuse to replace in a rename.
    static int no_rename(const char*, const char*) {
        ++renames;
        errno = EINVAL;
        return -1;
    }
};
#endif

// Where the file system makes no hard links, a write that must not replace anything still makes
// the file, and still never replaces what is there (a file, a dangling link).
TEST(WriteFileAtomic, WithoutHardLinksNothingExistingIsReplacedEither) {
#ifdef _WIN32
    GTEST_SKIP() << "no hard link is made on Windows: its move refuses to replace on every file system";
#else
    using Swap = NoReplaceCallsSwap;
    const struct {
        const char* what;
        int (*link)(const char*, const char*);
        int (*rename)(const char*, const char*);
        bool renamed;  // the rename was tried
        bool created;  // the file was created exclusively (and watched while it was not whole)
    } cases[] = {
        {"hard link", Swap::working_link, Swap::working_rename, false, false},
        {"no hard links: a rename that refuses to replace", Swap::no_link, Swap::working_rename, true, false},
        {"no such rename either: the file created exclusively", Swap::no_link, Swap::no_rename, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        UmaskGuard mask(027);
        Swap swap(c.link, c.rename);
        RecordingWatch watch;
        youtrack_config::write_file_atomic(dir / "new.md", "fresh text", false);
        EXPECT_EQ(read_file(dir / "new.md"), "fresh text");
        EXPECT_EQ(mode_of(dir / "new.md"), 0640u);
        EXPECT_GT(Swap::links, 0);
        EXPECT_EQ(Swap::renames > 0, c.renamed);
        ASSERT_EQ(watch.entries.size(), c.created ? 2u : 1u);
        if (c.created) {
            EXPECT_EQ(watch.entries[1].path, (dir / "new.md").string());
            EXPECT_TRUE(watch.entries[1].held);
            EXPECT_TRUE(watch.entries[1].forgotten);
        }

        write_file(dir / "a.md", "mine");
        EXPECT_EQ(chain_of([&] { youtrack_config::write_file_atomic(dir / "a.md", "theirs", false); }),
                  std::vector<std::string>{os_text::file_exists()});
        EXPECT_EQ(read_file(dir / "a.md"), "mine");
        fs::create_symlink(dir / "elsewhere.md", dir / "dangling.md");
        EXPECT_EQ(chain_of([&] { youtrack_config::write_file_atomic(dir / "dangling.md", "x", false); }),
                  std::vector<std::string>{os_text::file_exists()});
        EXPECT_FALSE(fs::exists(dir / "elsewhere.md"));
        EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{"a.md", "dangling.md", "new.md"}));
    }
#endif
}

}  // namespace
