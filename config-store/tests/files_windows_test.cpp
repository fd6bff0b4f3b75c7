/*
 * Checks, on Windows only, owner-only files and directories, the atomic writes, bounded text
 * reading, directory listing with removal, and the store lock, each by its effect on disk as read
 * back from the system. Access lists are judged with expect_owner_only, grants_of and access_list
 * from the shared test support. Errors are matched by the text of the error chain or by the system
 * error code that the message carries. Several tests end by listing the directory, which shows
 * that no temporary file is left beside the target.
 */
#ifdef _WIN32
// Owner-only files and directories on Windows, read back from the system: a protected access
// list that grants the current user, and nobody else, anything. And the atomic writes: the old
// content stays until the new one is complete, and nothing is replaced where none was asked for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "test_support.hpp"
#include "youtrack_client/error.hpp"
#include "youtrack_config/files.hpp"
#include "youtrack_config/store_lock.hpp"

namespace {

using namespace config_store_test;
using ::testing::HasSubstr;

// write_secure must give a brand-new file and an existing, widely readable file the same
// owner-only access list, so the old list is not carried over when the file is replaced.
TEST(WindowsOwnerOnly, NewAndReplacedSecretFilesGrantOnlyTheCurrentUser) {
    TempDir dir;
    const fs::path file = dir / L"config-work.yml";
    youtrack_config::write_secure(file, "token: secret\n");
    EXPECT_EQ(read_file(file), "token: secret\n");
    expect_owner_only(file, false);

    // A file that everybody could read is replaced by one only its owner can.
    const fs::path open_file = dir / L"config.yml";
    write_file(open_file, "default: old\n");
    // Gives the existing file an access list that grants others, and the next line asserts that it
    // does, so a pass below cannot come from a file that was owner-only already.
    set_access_list(open_file, L"D:P(A;;FA;;;WD)");
    ASSERT_FALSE(grants_of(open_file).others.empty());
    youtrack_config::write_secure(open_file, "default: work\n");
    EXPECT_EQ(read_file(open_file), "default: work\n");
    expect_owner_only(open_file, false);
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{"config-work.yml", "config.yml"}));
}

// ensure_app_dir creates every missing level with the owner-only list, checked with the directory
// flag of expect_owner_only. The parent that already existed keeps its access list, compared as
// text before and after.
TEST(WindowsOwnerOnly, NewDirectoriesGrantOnlyTheCurrentUserAndPassItOn) {
    TempDir dir;
    const fs::path existing = dir / L"existing";
    fs::create_directory(existing);
    const std::wstring before = access_list(existing);
    const fs::path app = existing / L"tolvane";
    youtrack_config::ensure_app_dir(app / L"nested");
    expect_owner_only(app, true);
    expect_owner_only(app / L"nested", true);
    EXPECT_EQ(access_list(existing), before);

    // write_secure makes missing parents the same way.
    youtrack_config::write_secure(dir / L"fresh" / L"config.yml", "x");
    expect_owner_only(dir / L"fresh", true);

    // A plain file where a directory should be must make ensure_app_dir throw an Error whose
    // message names the create step, rather than pass silently.
    const fs::path file = dir / L"a-file";
    write_file(file, "");
    try {
        youtrack_config::ensure_app_dir(file / L"sub");
        ADD_FAILURE() << "a file in the way was taken for a directory";
    } catch (const youtrack_client::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("create "));
    }
}

// Replacing keeps the exact access list, here one that also grants others, while a write told not
// to replace must throw and leave the content as it was.
TEST(WindowsAtomicWrite, ReplacingKeepsTheAccessListAndRefusingKeepsTheContent) {
    TempDir dir;
    const fs::path file = dir / L"notes.md";
    write_file(file, "old");
    // Built around the current user's SID, with a second entry that the assertion below shows
    // grants others.
    const std::wstring shared = L"D:P(A;;FA;;;" + current_user_sid() + L")(A;;FR;;;WD)";
    set_access_list(file, shared.c_str());
    const std::wstring before = access_list(file);
    ASSERT_FALSE(grants_of(file).others.empty());
    youtrack_config::write_file_atomic(file, "new text");
    EXPECT_EQ(read_file(file), "new text");
    EXPECT_EQ(access_list(file), before);

    try {
        youtrack_config::write_file_atomic(file, "never", false);
        ADD_FAILURE() << "an existing file was replaced";
    } catch (const youtrack_client::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("(os error 183)"));
    }
    EXPECT_EQ(read_file(file), "new text");
    youtrack_config::write_file_atomic(dir / L"fresh.md", "x", false);
    EXPECT_EQ(read_file(dir / L"fresh.md"), "x");
    // A directory as the target must throw rather than be replaced.
    EXPECT_THROW(youtrack_config::write_file_atomic(dir.path(), "x"), youtrack_client::Error);
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{"fresh.md", "notes.md"}));
}

// Nothing reaches the target before commit: a writer destroyed without it leaves the old content
// and no temporary file, and restart discards whatever was written before it.
TEST(WindowsAtomicWrite, StreamingWriterReplacesOnlyOnCommit) {
    TempDir dir;
    const fs::path file = dir / L"download.bin";
    write_file(file, "old");
    {
        youtrack_config::StreamingFileWriter writer(file);
        writer.write("partial");
    }
    EXPECT_EQ(read_file(file), "old");
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{"download.bin"}));
    {
        youtrack_config::StreamingFileWriter writer(file);
        writer.write("first try");
        writer.restart();
        writer.write("whole ");
        writer.write(std::string(100000, 'x'));
        writer.commit();
    }
    // The expected content, the 6 bytes of "whole " followed by 100000 bytes, shows that nothing
    // written before restart survives.
    EXPECT_EQ(read_file(file), "whole " + std::string(100000, 'x'));
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{"download.bin"}));
}

// read_text_file returns the bytes as stored. It throws when the file exceeds the given limit
// (2048 bytes against 1024 here) or is not valid UTF-8, and a missing file gives a message with
// the system error code.
TEST(WindowsReadTextFile, ReadsBoundedUtf8AndNamesTheSystemError) {
    TempDir dir;
    write_file(dir / L"ok.yml", "url: \xC3\xBC\n");
    EXPECT_EQ(youtrack_config::read_text_file(dir / L"ok.yml"), "url: \xC3\xBC\n");
    write_file(dir / L"big.yml", std::string(2048, 'x'));
    EXPECT_THROW(youtrack_config::read_text_file(dir / L"big.yml", 1024), youtrack_client::Error);
    write_file(dir / L"bad.yml", "\xFF");
    EXPECT_THROW(youtrack_config::read_text_file(dir / L"bad.yml"), youtrack_client::Error);
    try {
        youtrack_config::read_text_file(dir / L"missing.yml");
        ADD_FAILURE() << "a missing file was read";
    } catch (const youtrack_client::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("(os error 2)"));
    }
    EXPECT_TRUE(youtrack_config::metadata_readable(dir / L"ok.yml"));
    EXPECT_FALSE(youtrack_config::metadata_readable(dir / L"missing.yml"));
}

TEST(WindowsDirectoryEntries, NamesArriveAsUtf8AndRemovalReportsWhatIsMissing) {
    TempDir dir;
    write_file(dir / L"config-\u6771\u4EAC.yml", "x");
    write_file(dir / L"config-a.yml", "y");
    auto names = youtrack_config::directory_entry_names(dir.path());
    // Sorted because the test does not rely on the order of the listing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"config-a.yml", "config-\xE6\x9D\xB1\xE4\xBA\xAC.yml"}));
    EXPECT_EQ(youtrack_config::remove_file(dir / L"config-a.yml"), std::nullopt);
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{"config-\xE6\x9D\xB1\xE4\xBA\xAC.yml"}));
    // With the second argument true, removing a file that is already gone returns no error;
    // without it, the same call returns an error carrying the system code.
    EXPECT_EQ(youtrack_config::remove_file(dir / L"config-a.yml", true), std::nullopt);
    const auto missing = youtrack_config::remove_file(dir / L"config-a.yml");
    ASSERT_TRUE(missing.has_value());
    EXPECT_THAT(missing->message(), HasSubstr("(os error 2)"));
    try {
        youtrack_config::directory_entry_names(dir / L"absent");
        ADD_FAILURE() << "a missing directory was listed";
    } catch (const youtrack_client::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("read "));
    }
}

// first_released is set before the first lock is dropped. The second thread can therefore read
// true only if its StoreLock constructor waited for that release; a lock that did not block could
// let it read false.
TEST(WindowsStoreLock, ASecondHolderWaitsForTheFirst) {
    TempDir dir;
    const fs::path app = dir / L"app";
    auto first = std::make_unique<youtrack_config::StoreLock>(app);
    expect_owner_only(app, true);
    EXPECT_TRUE(fs::exists(app / L".tolvane.lock"));
    // The second holder gets the lock only once the first has let it go.
    std::atomic<bool> first_released{false};
    std::atomic<bool> second_saw_release{false};
    std::thread second([&] {
        youtrack_config::StoreLock lock(app);
        second_saw_release = first_released.load();
    });
    first_released = true;
    first.reset();
    second.join();
    EXPECT_TRUE(second_saw_release.load());
}

}  // namespace
#endif
