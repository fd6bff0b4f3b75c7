#include <atomic>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "youtrack_config/instances.hpp"
#include "youtrack_config/store_lock.hpp"

namespace {

namespace fs = std::filesystem;
using config_store_test::chain_of;
using config_store_test::mode_of;
using config_store_test::TempDir;
using config_store_test::write_file;
using youtrack_config::StoreLock;

// Whether the kernel lists a holder that waits for the lock on the file with inode `inode`.
bool waiter_listed(ino_t inode) {
    std::ifstream locks("/proc/locks");
    const std::string device_and_inode = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);) {
        if (line.find("-> FLOCK") != std::string::npos && line.find(device_and_inode) != std::string::npos) return true;
    }
    return false;
}

TEST(StoreLock, ASecondHolderWaitsUntilTheFirstReleases) {
    if (!std::ifstream("/proc/locks")) GTEST_SKIP() << "the kernel does not list its locks";
    TempDir home;
    const fs::path app = home / "config" / "tolvane";
    std::optional<StoreLock> first(std::in_place, app);
    // The directory and the lock file are created owner-only.
    EXPECT_EQ(mode_of(home / "config"), 0700u);
    EXPECT_EQ(mode_of(app), 0700u);
    EXPECT_EQ(mode_of(app / ".tolvane.lock"), 0600u);
    struct stat st {};
    ASSERT_EQ(::stat((app / ".tolvane.lock").c_str(), &st), 0);

    std::atomic<bool> second_held{false};
    std::thread second([&] {
        StoreLock lock(app);
        second_held = true;
    });
    // The event to wait for: the kernel lists the second holder as blocked on this file.
    while (!waiter_listed(st.st_ino) && !second_held) std::this_thread::yield();
    EXPECT_FALSE(second_held) << "the second holder got the lock while the first held it";
    first.reset();
    second.join();
    EXPECT_TRUE(second_held);
}

TEST(StoreLock, TheLockFileIsNoInstance) {
    TempDir home;
    write_file(home / "config-work.yml", "url: u\ntoken: t\n");
    StoreLock lock(home.path());
    EXPECT_EQ(youtrack_config::instances::Instances(home.path()).list(), std::vector<std::string>{"work"});
}

TEST(StoreLock, FailuresNameWhatCouldNotBeDone) {
    TempDir home;
    write_file(home / "file", "");
    EXPECT_EQ(chain_of([&] { StoreLock lock(home / "file" / "tolvane"); }),
              (std::vector<std::string>{"create " + (home / "file" / "tolvane").string(), "Not a directory (os error 20)"}));
    // A link planted at the lock file's name is not followed.
    fs::create_directory(home / "app");
    fs::create_symlink(home / "elsewhere", home / "app" / ".tolvane.lock");
    EXPECT_EQ(chain_of([&] { StoreLock lock(home / "app"); }),
              (std::vector<std::string>{"lock " + (home / "app" / ".tolvane.lock").string(),
                                        "Too many levels of symbolic links (os error 40)"}));
    EXPECT_FALSE(fs::exists(home / "elsewhere"));
}

}  // namespace
