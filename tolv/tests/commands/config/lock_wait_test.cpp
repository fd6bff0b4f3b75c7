// The commands that change the configuration, run in-process while another holder has the
// application directory's lock: each says once on standard error that it waits, naming the
// lock file, and does its change once the lock is let go.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "commands/auth/auth.hpp"
#include "commands/config/config.hpp"
#include "fake_youtrack/server.hpp"
#include "support/test_context.hpp"
#include "youtrack_config/store_lock.hpp"

namespace {

using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using tolv::commands::Context;
using tolv::testing::TestContext;
using tolv::testing::TestContextOptions;

// Standard error written from any thread; a reader can wait for the first whole line.
class SharedText : public std::streambuf {
public:
    std::string text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }
    // Whether a line has ended within `limit`.
    bool wait_for_line(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return line_.wait_for(lock, limit, [&] { return text_.find('\n') != std::string::npos; });
    }

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard lock(mutex_);
        text_.append(s, static_cast<std::size_t>(n));
        line_.notify_all();
        return n;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable line_;
    std::string text_;
};

TEST(ConfigurationLockWait, IsSaidOnceNamingTheLockFileAndTheChangeFollows) {
    FakeYouTrack server(Fixture().me("jdoe", "John Doe"));
    struct Case {
        const char* what;
        std::function<void(Context&)> run;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"config set", [](Context& c) { tolv::commands::config::set::run(c, {"sprint", "Sprint 9"}); },
         "Set sprint in instance 'test'\n"},
        {"auth login",
         [&](Context& c) { tolv::commands::auth::login::run(c, {server.base_url()}); },
         "API token: Authenticated as jdoe (John Doe) on " + server.base_url() + "\nSaved credentials to instance 'test'\n"},
        {"auth use", [](Context& c) { tolv::commands::auth::use_cmd::run(c, {"other"}); },
         "Default instance is now 'other'.\n"},
        {"auth logout", [](Context& c) { tolv::commands::auth::logout::run(c, {"other"}); },
         "Removed instance 'other'.\n"},
    };
    for (const auto& c : cases) {
        SharedText err;  // outlives the context that writes to it
        TestContextOptions options;
        options.input = server.token() + "\n";
        options.globals.instance = "test";
        TestContext t(server, options);
        t.sandbox.add_instance("other", server.base_url(), server.token(), false);
        static_cast<std::ostream&>(t.err_stream).rdbuf(&err);
        const auto lock_file = t.sandbox.app_dir() / ".tolvane.lock";

        std::optional<youtrack_config::StoreLock> held(std::in_place, t.sandbox.app_dir());
        std::exception_ptr failed;
        std::thread command([&] {
            try {
                c.run(t.ctx);
            } catch (...) {
                failed = std::current_exception();
            }
        });
        // The event to wait for is the notice; the bound only keeps a broken build from
        // hanging the suite.
        const bool told = err.wait_for_line(std::chrono::seconds(30));
        const std::string said = err.text();
        held.reset();
        command.join();
        ASSERT_TRUE(told) << c.what << " waited without a word";
        EXPECT_FALSE(failed) << c.what;
        EXPECT_EQ(said, "Waiting for another tolv to finish changing the configuration (lock file " +
                            lock_file.string() + ")\n")
            << c.what;
        EXPECT_EQ(err.text(), said) << c.what;
        EXPECT_EQ(t.out(), c.out) << c.what;
    }
}

}  // namespace
