// `tolv config set` run in-process on the command context.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "commands/config/config.hpp"
#include "support/failure.hpp"
#include "support/test_context.hpp"

namespace {

using tolv::testing::Sandbox;
using tolv::testing::TestContext;
using tolv::testing::TestContextOptions;
using tolv::testing::tree;

// A dry run tells which file it would write and writes nothing: every file stays as it was,
// and neither the lock file nor a directory comes into being. The value is never shown.
TEST(ConfigSetCommand, DryRunWritesNoFile) {
    struct Case {
        const char* what;
        bool config_file;  // --config names a file; else the instance "work" of the store
        bool quiet;        // the line is the command's result: quiet mode prints it too
        std::string key;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"instance", false, false, "token", {}},
        {"instance, quiet", false, true, "board", {}},
        {"--config file", true, false, "sprint", {}},
        {"unknown key", false, false, "Board", "unknown config key: Board (valid: url, token, sprint, board)"},
    };
    for (const auto& c : cases) {
        Sandbox elsewhere;  // holds the --config file; the context's home has no configuration then
        const auto file = elsewhere.dir() / "mine.yml";
        tolv::testing::write_file(file, "url: https://yt.example\ntoken: perm:good\n");
        TestContextOptions options;
        options.globals.dry_run = true;
        options.globals.quiet = c.quiet;
        if (c.config_file) options.globals.config = file;
        TestContext t(options);
        if (!c.config_file) t.sandbox.add_instance("work", "https://yt.example", "perm:good");
        const auto home_before = tree(t.sandbox.dir());
        const auto elsewhere_before = tree(elsewhere.dir());

        const tolv::cli::ConfigSetArgs args{c.key, "perm:typo"};
        if (c.error) {
            EXPECT_EQ(tolv::testing::failure([&] { tolv::commands::config::set::run(t.ctx, args); }),
                      tolv::testing::Chain{*c.error})
                << c.what;
            EXPECT_EQ(t.out(), "") << c.what;
        } else {
            tolv::commands::config::set::run(t.ctx, args);
            const std::string expected =
                c.config_file ? "DRY-RUN: would set " + c.key + " in " + file.string() + "\n"
                              : "DRY-RUN: would set " + c.key + " in instance 'work' (write " +
                                    t.sandbox.instance_file("work").string() + ")\n";
            EXPECT_EQ(t.out(), expected) << c.what;
        }
        EXPECT_EQ(tree(t.sandbox.dir()), home_before) << c.what;
        EXPECT_EQ(tree(elsewhere.dir()), elsewhere_before) << c.what;
        EXPECT_EQ(t.err(), "") << c.what;
    }
}

}  // namespace
