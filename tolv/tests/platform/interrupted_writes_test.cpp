// A signal in the middle of a write of the configuration store: the temporary file goes, what was
// there stays, and the process still ends by the signal.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/signals.hpp"
#include "support/tolv_runner.hpp"
#include "youtrack_config/files.hpp"

namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
// Passes everything on to the program's watch, and sends the process `sig` the moment a file is
// handed over: a signal that arrives while the file is being made.
class SignalOnWatch : public youtrack_config::TemporaryFileWatch {
public:
    // Forwards every call to inner_. watch() raises sig only after inner_ has registered the path,
    // so the signal lands while the file exists and is already known to the removal code.
    SignalOnWatch(youtrack_config::TemporaryFileWatch* inner, int sig) : inner_(inner), sig_(sig) {}
    void hold() noexcept override { inner_->hold(); }
    void release() noexcept override { inner_->release(); }
    int watch(const std::string& path) noexcept override {
        const int id = inner_->watch(path);
        raise(sig_);
        return id;
    }
    void forget(int id) noexcept override { inner_->forget(id); }

private:
    // Not owned: it is the watch that was installed before this one.
    youtrack_config::TemporaryFileWatch* inner_;
    int sig_;
};
#endif

TEST(InterruptedWrite, RemovesTheTemporaryFileAndDiesOfTheSignal) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX signals; on Windows InterruptedDownload presses Ctrl-C against the real binary, and the "
                    "configuration store's TemporaryFiles test checks that every write hands its file over";
#else
    // The four ways the store writes a file. Each runs against a "kept" file that starts out
    // holding "old".
    const struct {
        const char* what;
        std::function<void(const fs::path&)> write;
    } writers[] = {
        {"owner-only write", [](const fs::path& dir) { youtrack_config::write_secure(dir / "kept", "token: secret\n"); }},
        {"replacing write", [](const fs::path& dir) { youtrack_config::write_file_atomic(dir / "kept", "new"); }},
        {"write where nothing is", [](const fs::path& dir) { youtrack_config::write_file_atomic(dir / "new", "x", false); }},
        {"streamed file",
         [](const fs::path& dir) {
             youtrack_config::StreamingFileWriter writer(dir / "kept");
             writer.write("new");
             writer.commit();
         }},
    };
    // Every signal is tried with every writer, each in a forked child, so that death by the signal
    // ends only the child.
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
        for (const auto& w : writers) {
            SCOPED_TRACE(std::string("SIG") + sigabbrev_np(sig) + ", " + w.what);
            tolv::testing::Sandbox sandbox;
            const fs::path dir = sandbox.dir() / "files";
            fs::create_directory(dir);
            tolv::testing::write_file(dir / "kept", "old");
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // No core file from SIGQUIT.
                const rlimit no_core{0, 0};
                // A zero core limit keeps SIGQUIT from leaving a core file in the directory.
                setrlimit(RLIMIT_CORE, &no_core);
                // Must come before the write, so the handlers are in place when the signal is
                // raised.
                tolv::platform::remove_temporary_files_on_interrupt();
                // set_temporary_file_watch(nullptr) returns the current watch for the wrapper to
                // forward to, and the wrapper is installed on the next line. It is static, so it
                // outlives this block within the child.
                static SignalOnWatch watch(youtrack_config::set_temporary_file_watch(nullptr), sig);
                youtrack_config::set_temporary_file_watch(&watch);
                // A normal return (0) or an exception (3) both mean the signal did not end the
                // child, which the WIFSIGNALED check then reports.
                try {
                    w.write(dir);
                } catch (...) {
                    _exit(3);
                }
                _exit(0);
            }
            int status = 0;
            // waitpid is retried when a signal interrupts it.
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
            EXPECT_EQ(WTERMSIG(status), sig);
            // Only "kept" may remain, still holding "old": no temporary file is left, and for the
            // write where nothing is, no "new" appears.
            EXPECT_EQ(tolv::testing::entries(dir), std::vector<std::string>{"kept"});
            EXPECT_EQ(tolv::testing::read_file(dir / "kept"), "old");
        }
    }
#endif
}

}  // namespace
