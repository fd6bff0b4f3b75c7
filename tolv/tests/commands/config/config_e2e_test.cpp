// End-to-end tests of `config set|view|show`: the real binary over a temporary configuration home.
#include <gtest/gtest.h>

#include "support/portable.hpp"
#include "support/tolv_runner.hpp"

namespace fs = std::filesystem;
using namespace tolv::testing;

// Each step runs the real binary once. After `set token` the file holds url, token and board_name
// in that order, although board was set first. The masked token keeps four characters at each end:
// new-secret-token-value has 22 characters, so it shows as new-...alue.
TEST(ConfigE2E, SetViewAndShow) {
    Sandbox s;
    s.add_instance("work", "https://yt.example", "perm:abcdefghijklmnopqrstuvwxyz0123456789");
    auto r = s.tolv({"config", "set", "board", "Team A"});
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "Set board in instance 'work'\n");
    if (kFileModes) {  // Windows guards the files with access lists instead
        EXPECT_EQ(mode_of(s.instance_file("work")), 0600u);
    }
    r = s.tolv({"config", "set", "token", "new-secret-token-value"});
    EXPECT_EQ(r.out, "Set token in instance 'work'\n");
    // The confirmation names only the key; searching for a piece of the value checks that the
    // secret never reaches standard output.
    EXPECT_EQ(r.out.find("new-secret"), std::string::npos);
    EXPECT_EQ(read_file(s.instance_file("work")), "url: https://yt.example\ntoken: new-secret-token-value\nboard_name: Team A\n");

    // `view` prints the stored keys with the token masked. `show` prints labelled lines, including
    // an empty Default Sprint for a key the file does not hold.
    r = s.tolv({"config", "view"});
    EXPECT_EQ(r.out, "url: https://yt.example\ntoken: new-...alue\nboard_name: Team A\n") << describe(r);
    r = s.tolv({"config", "show"});
    EXPECT_EQ(r.out, "YouTrack URL: https://yt.example\nAPI Token: new-...alue\nDefault Board: Team A\nDefault Sprint: \n");

    // A key, a value or a save that fails leaves the file byte for byte.
    const std::string before = read_file(s.instance_file("work"));
    // One failing change: its arguments, an optional file-size limit for the child process, the
    // expected exit status and the start of the expected error text.
    struct Case {
        std::vector<std::string> args;
        std::optional<std::uint64_t> file_size_limit;
        int status;
        std::string err;
    };
    // A key differing only in case (Board) is refused with status 1. A byte that is not UTF-8 is
    // rejected by argument parsing with status 2. A 200-character sprint written under a 64-byte
    // file-size limit fails the write with status 1.
    const Case cases[] = {
        {{"config", "set", "Board", "x"}, {}, 1, "Error: unknown config key: Board (valid: url, token, sprint, board)\n"},
        {{"config", "set", "sprint", "Sprint \xff"}, {}, 2, "error: invalid UTF-8 was detected in one or more arguments\n"},
        {{"config", "set", "sprint", std::string(200, 'S')}, 64, 1,
         "Error: write " + s.instance_file("work").string() + "\n\nCaused by:\n    File too large (os error 27)\n"},
    };
    for (const auto& c : cases) {
        if (c.file_size_limit && !kFileSizeLimits) continue;  // no such limit on Windows
        if (c.status == 2 && !kByteArguments) continue;       // nor arguments that are not UTF-8
        RunOptions options;
        options.file_size_limit = c.file_size_limit;
        r = s.tolv(c.args, options);
        EXPECT_EQ(r.status, c.status) << describe(r);
        EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
        // After every failure the file equals the snapshot, and the application directory still
        // holds exactly these three names, so a failed save leaves no partial or extra file
        // behind.
        EXPECT_EQ(read_file(s.instance_file("work")), before);
        EXPECT_EQ(s.app_files(), (std::vector<std::string>{".tolvane.lock", "config-work.yml", "config.yml"}));
    }

    // --config names a file of its own.
    const fs::path file = s.dir() / "other.yml";
    // A file outside the store, named by --config, is changed in place; the confirmation names its
    // path instead of an instance.
    write_file(file, "url: https://o.example\ntoken: short\n");
    r = s.tolv({"--config", file.string(), "config", "set", "sprint", ""});
    EXPECT_EQ(r.out, "Set sprint in " + file.string() + "\n");
    // "short" has five characters, not more than eight, so it is masked to "..." alone.
    r = s.tolv({"--config", file.string(), "config", "view"});
    EXPECT_EQ(r.out, "url: https://o.example\ntoken: '...'\n");  // quoted: "..." alone ends a YAML document

    // A home with no instance: both read commands fail with status 1 and point the user to auth
    // login.
    Sandbox empty;
    for (const auto& sub : {"view", "show"}) {
        r = empty.tolv({"config", sub});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: no instance configured. Run `tolv auth login --base-url <url>` to create one.\n");
    }
}
