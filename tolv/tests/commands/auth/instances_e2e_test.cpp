// End-to-end tests of `auth list|use|logout|verify`: the real binary over a temporary
// configuration home.
#include <gtest/gtest.h>

#include "fake_youtrack/server.hpp"
#include "support/tolv_runner.hpp"

namespace fs = std::filesystem;
using namespace tolv::testing;

namespace {

// `auth list` sorts by name, with "a" ahead of "b" although "b" was added first, and marks the
// default with "*".
const std::string kTable =
    "+---------+------+\n"
    "| DEFAULT | NAME |\n"
    "+================+\n"
    "| *       | a    |\n"
    "|---------+------|\n"
    "|         | b    |\n"
    "+---------+------+\n";

}  // namespace

// Runs against the real binary with a fresh Sandbox, so the store starts empty.
TEST(AuthE2E, ListUseAndLogoutOverTheStore) {
    Sandbox s;
    auto r = s.tolv({"auth", "list"});
    EXPECT_EQ(r.out, "No instances. Run `tolv auth login --base-url <url>`.\n") << describe(r);
    // The JSON form of an empty store is an empty array.
    r = s.tolv({"auth", "list", "--json"});
    EXPECT_EQ(r.out, "[]\n");

    // The last flag says which instance is the default, so "a" is the default here.
    s.add_instance("b", "https://b.example", "tb", false);
    s.add_instance("a", "https://a.example", "ta", true);
    r = s.tolv({"auth", "list"});
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, kTable);
    r = s.tolv({"auth", "list", "--json"});
    EXPECT_EQ(r.out, "[\n  {\n    \"name\": \"a\",\n    \"default\": true\n  },\n  {\n    \"name\": \"b\",\n    \"default\": false\n  }\n]\n");

    // use: unknown names change nothing; dry-run reports and writes nothing; quiet prints nothing.
    const std::string pointer_before = read_file(s.pointer_file());
    // An unknown name exits with status 1 and leaves the pointer file as it was.
    r = s.tolv({"auth", "use", "ghost"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: instance 'ghost' does not exist; run `tolv auth login --base-url <url>` first or `tolv auth "
                     "list` to see what's available\n");
    // A dry run names the pointer file it would write.
    r = s.tolv({"auth", "use", "b", "--dry-run"});
    EXPECT_EQ(r.out, "DRY-RUN: would set default instance to 'b' (write " + s.pointer_file().string() + ")\n");
    // Global flags also work before the subcommand; with both set, nothing is printed, and the
    // check after confirms nothing was written.
    r = s.tolv({"--dry-run", "--quiet", "auth", "use", "b"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(s.pointer_file()), pointer_before);
    r = s.tolv({"auth", "use", "b"});
    EXPECT_EQ(r.out, "Default instance is now 'b'.\n") << describe(r);
    // The pointer file holds just the default's name.
    EXPECT_EQ(read_file(s.pointer_file()), "default: b\n");
    if (kFileModes) {  // Windows guards the files with access lists instead
        EXPECT_EQ(mode_of(s.pointer_file()), 0600u);
    }

    // logout of the default needs --force, also in dry-run mode, and without a name.
    for (const auto& args : std::vector<std::vector<std::string>>{{"auth", "logout"}, {"auth", "logout", "b", "--dry-run"}}) {
        // Without a name, logout targets the default "b", and --dry-run does not get around the
        // --force check.
        r = s.tolv(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: 'b' is the default instance; switch the default with `tolv auth use <other>` first or pass `--force`\n");
    }
    // The dry run names both effects, and the file list after it shows nothing was deleted.
    r = s.tolv({"auth", "logout", "--force", "--dry-run"});
    EXPECT_EQ(r.out, "DRY-RUN: would delete " + s.instance_file("b").string() + " and clear the default pointer\n");
    EXPECT_EQ(s.app_files(), (std::vector<std::string>{".tolvane.lock", "config-a.yml", "config-b.yml", "config.yml"}));

    // A non-default instance goes alone; the pointer stays.
    r = s.tolv({"auth", "logout", "a"});
    // Removing a non-default instance deletes only its own file, and config.yml stays.
    EXPECT_EQ(r.out, "Removed instance 'a'.\n") << describe(r);
    EXPECT_EQ(s.app_files(), (std::vector<std::string>{".tolvane.lock", "config-b.yml", "config.yml"}));
    // A second removal of the same name fails.
    r = s.tolv({"auth", "logout", "a"});
    EXPECT_EQ(r.err, "Error: instance 'a' does not exist\n");

    // Removing the default with --force also deletes config.yml; only the lock file is left.
    r = s.tolv({"auth", "logout", "--force"});
    EXPECT_EQ(r.out, "Removed instance 'b'.\n(Was the default; no instance is currently default.)\n") << describe(r);
    EXPECT_EQ(s.app_files(), std::vector<std::string>{".tolvane.lock"});
    // No name and no default leaves nothing to act on.
    r = s.tolv({"auth", "logout"});
    EXPECT_EQ(r.err, "Error: no instance name supplied and no default set; pass a name or run `tolv auth list`\n");
}

TEST(AuthE2E, VerifyTheActiveToken) {
    fake_youtrack::FakeYouTrack server;
    Sandbox s;
    s.add_instance("work", server.base_url(), server.token());
    auto r = s.tolv({"auth", "verify"});
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_TRUE(r.out.starts_with("OK: authenticated as ")) << r.out;
    EXPECT_TRUE(r.out.ends_with(" on " + server.base_url() + " (instance 'work').\n")) << r.out;
    r = s.tolv({"auth", "verify", "--quiet"});
    EXPECT_EQ(r.out, "");
    // --quiet does not silence --json, which still prints the result object.
    r = s.tolv({"auth", "verify", "--json", "--quiet"});
    EXPECT_TRUE(r.out.starts_with("{\n  \"ok\": true,\n  \"instance\": \"instance 'work'\",\n  \"user\": {\n")) << r.out;

    // Re-adding "work" replaces its token, so the check gets HTTP 401 and the error shows its
    // cause under "Caused by:".
    s.add_instance("work", server.base_url(), "wrong-token");
    r = s.tolv({"auth", "verify"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("Error: verify token against /api/users/me\n\nCaused by:\n    HTTP 401 from ")) << r.err;
}
