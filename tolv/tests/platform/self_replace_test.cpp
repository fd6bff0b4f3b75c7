// The staged new executable of a self-update is made only where nothing has its name: a file or
// link that is there already is someone else's, and stays as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/self_replace.hpp"
#include "platform/signals.hpp"
#include "support/tolv_runner.hpp"
#include "youtrack_client/error.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tolv::testing;

// Owner all plus group read and execute, nothing for others: 0700, 0040 and 0010 together give the
// 0750 checked below.
constexpr auto kMode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;

// With nothing at the path, write_new_executable creates the file with the given bytes and arms
// remove_on_interrupt; the mode is checked only where kFileModes holds.
TEST(StagedExecutable, IsWrittenWhereNothingIs) {
    Sandbox sandbox;
    const fs::path staging = sandbox.dir() / "tolv.new";
    std::optional<tolv::platform::RemoveOnInterrupt> remove_on_interrupt;
    tolv::platform::write_new_executable(staging, "new build", kMode, remove_on_interrupt);
    EXPECT_TRUE(remove_on_interrupt.has_value()) << "an interrupt would leave the file behind";
    EXPECT_EQ(read_file(staging), "new build");
    if (kFileModes) {
        EXPECT_EQ(mode_of(staging), 0750u);
    }
}

TEST(StagedExecutable, WhatHasItsNameAlreadyIsKept) {
    // The length 25 is passed explicitly so the embedded NUL and the 0xff byte stay in the string,
    // and the byte-for-byte comparison below also covers what follows the NUL.
    const std::string by_hand = std::string("a build fetched by hand\0\xff", 25);
    struct Case {
        std::string name;
        std::optional<std::string> link_to;  // a symbolic link to this, else a file of `by_hand`
    };
    std::vector<Case> cases = {{"a file", std::nullopt}};
    // The link to "gone" has a name but no target, so a check that follows links, as fs::exists
    // does, would find nothing there; this case runs only where can_make_symlinks() allows.
    if (can_make_symlinks()) cases.push_back({"a link to nowhere", "gone"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        const fs::path staging = sandbox.dir() / "tolv.new";
        if (c.link_to) fs::create_symlink(*c.link_to, staging);
        else write_file(staging, by_hand);
        std::optional<tolv::platform::RemoveOnInterrupt> remove_on_interrupt;
        try {
            tolv::platform::write_new_executable(staging, "new build", kMode, remove_on_interrupt);
            ADD_FAILURE() << "no error";
        } catch (const youtrack_client::Error& e) {
            // The chain must hold exactly one entry, the system's text for an existing file
            // (EEXIST, or the Windows file-exists code).
            EXPECT_EQ(youtrack_client::error_chain(e),
                      std::vector<std::string>{os_error_text(EEXIST, windows_error::file_exists)});
        }
        EXPECT_FALSE(remove_on_interrupt.has_value()) << "an interrupt would remove the file that was there";
        if (c.link_to) {
            // symlink_status looks at the link itself rather than its missing target; ASSERT ends
            // the test here because read_symlink below needs a link.
            ASSERT_TRUE(fs::is_symlink(fs::symlink_status(staging))) << "the link was removed";
            EXPECT_EQ(fs::read_symlink(staging), fs::path(*c.link_to));
        } else {
            ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(staging))) << "the file was removed";
            EXPECT_TRUE(read_file(staging) == by_hand) << "the file was changed";
        }
        // Nothing else is left in the sandbox, so a refused attempt leaves no other file beside
        // the existing name.
        EXPECT_EQ(entries(sandbox.dir()), std::vector<std::string>{"tolv.new"});
    }
}

}  // namespace
