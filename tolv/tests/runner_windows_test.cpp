#ifdef _WIN32
// The tests' own runner on Windows: a status with which the loader ends a program that it could
// not start is a failed start, tried again and then reported as such; every other status is the
// program's own.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/process.hpp"
#include "support/tolv_runner.hpp"
#include "youtrack_client/win32.hpp"

namespace {

using tolv::testing::RunResult;

// The tests' helper program, told to end with `status` (which it reads as a signed number).
RunResult exiting_with(DWORD status) {
    const auto helper = tolv::platform::current_executable().parent_path() / "windows-helper.exe";
    return tolv::testing::run_process(
        {youtrack_client::win32::to_utf8(helper.wstring()), "exit", std::to_string(static_cast<int>(status))}, {}, {});
}

TEST(WindowsRunner, AProgramTheLoaderEndsBeforeItRunsIsAFailedStart) {
    RunResult r;
    EXPECT_NONFATAL_FAILURE(r = exiting_with(0xC0000142), "the loader ended it with status 0xC0000142");
    EXPECT_EQ(r.status, -1);
}

TEST(WindowsRunner, OtherStatusesAreTheProgramsOwn) {
    for (const DWORD status : {0ul, 1ul, 2ul, 130ul, 0xC0000005ul /* a crash */}) {
        EXPECT_EQ(static_cast<DWORD>(exiting_with(status).status), status);
    }
}

}  // namespace
#endif
