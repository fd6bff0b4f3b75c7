#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "youtrack_config/instances.hpp"
#include "youtrack_config/store_lock.hpp"

namespace {

namespace fs = std::filesystem;
using config_store_test::chain_of;
using config_store_test::expect_owner_only;
using config_store_test::TempDir;
using config_store_test::write_file;
using youtrack_config::StoreLock;
namespace os_text = config_store_test::os_text;

#ifndef _WIN32
// Whether the kernel lists a holder that waits for the lock on the file with inode `inode`.
bool waiter_listed(ino_t inode) {
    std::ifstream locks("/proc/locks");
    const std::string device_and_inode = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);) {
        if (line.find("-> FLOCK") != std::string::npos && line.find(device_and_inode) != std::string::npos) return true;
    }
    return false;
}
#endif

TEST(StoreLock, ASecondHolderWaitsUntilTheFirstReleases) {
#ifdef _WIN32
    GTEST_SKIP() << "waiters are found in Linux's /proc/locks; on Windows "
                    "WindowsStoreLock.ASecondHolderWaitsForTheFirst checks the waiting";
#else
    if (!std::ifstream("/proc/locks")) GTEST_SKIP() << "the kernel does not list its locks";
    TempDir home;
    const fs::path app = home / "config" / "tolvane";
    std::optional<StoreLock> first(std::in_place, app);
    // The directory and the lock file are created owner-only.
    expect_owner_only(home / "config", true);
    expect_owner_only(app, true);
    expect_owner_only(app / ".tolvane.lock", false);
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
#endif
}

// A holder that waits long for the lock is told so once, with the lock file, and waits on
// until the lock is let go; one that gets it at once is told nothing.
TEST(StoreLock, ALongWaitIsToldOnceAndGoesOn) {
    TempDir home;
    const fs::path app = home / "app";
    std::mutex mutex;
    std::condition_variable told;
    std::vector<fs::path> notices;
    const youtrack_config::LockWaitNotice notice = [&](const fs::path& lock_file) {
        std::lock_guard lock(mutex);
        notices.push_back(lock_file);
        told.notify_all();
    };
    std::optional<StoreLock> first(std::in_place, app, notice);
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(notices.empty());
    }

    std::atomic<bool> second_held{false};
    std::thread second([&] {
        StoreLock lock(app, notice);
        second_held = true;
    });
    {
        // The event to wait for is the notice itself; the bound only keeps a broken build from
        // hanging the suite.
        std::unique_lock lock(mutex);
        EXPECT_TRUE(told.wait_for(lock, std::chrono::minutes(1), [&] { return !notices.empty(); }));
    }
    EXPECT_FALSE(second_held) << "the second holder got the lock while the first held it";
    first.reset();
    second.join();
    EXPECT_TRUE(second_held);
    std::lock_guard lock(mutex);
    EXPECT_EQ(notices, std::vector<fs::path>{app / ".tolvane.lock"});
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
              (std::vector<std::string>{"create " + (home / "file" / "tolvane").string(), os_text::not_a_directory()}));
}

TEST(StoreLock, ALinkAtTheLockFileIsNotFollowed) {
#ifdef _WIN32
    GTEST_SKIP() << "planting a symbolic link needs privileges on Windows (std::filesystem cannot make one there)";
#endif
    TempDir home;
    fs::create_directory(home / "app");
    fs::create_symlink(home / "elsewhere", home / "app" / ".tolvane.lock");
    EXPECT_EQ(chain_of([&] { StoreLock lock(home / "app"); }),
              (std::vector<std::string>{"lock " + (home / "app" / ".tolvane.lock").string(),
                                        "Too many levels of symbolic links (os error 40)"}));
    EXPECT_FALSE(fs::exists(home / "elsewhere"));
}

}  // namespace
