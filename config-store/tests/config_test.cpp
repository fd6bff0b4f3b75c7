/*
 * Tests the configuration layer: where the configuration home lies for a given environment, how
 * files load and fail, which instance is active, how saves write owner-only files without losing
 * old content, which keys `set_value` takes, when a client can be built, and how `SecretString`
 * copies. Each failure is checked through `chain_of`, which runs a call and gives back the
 * messages of the error it throws, outermost first, so tests pin both the context a layer adds and
 * the cause beneath it. Environments come from `Env::from_map`, except where a test is about the
 * real process environment and restores it through `ProcessEnvGuard`.
 */
#include <csignal>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "youtrack_client/win32.hpp"
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.hpp"
#include "youtrack_config/config.hpp"

namespace {

namespace fs = std::filesystem;
using config_store_test::chain_of;
using config_store_test::entries_of;
using config_store_test::expect_owner_only;
#ifndef _WIN32
using config_store_test::mode_of;
#endif
using config_store_test::read_file;
using config_store_test::TempDir;
using config_store_test::UmaskGuard;
using config_store_test::write_file;
namespace os_text = config_store_test::os_text;
using testing::ElementsAre;
using testing::HasSubstr;
using youtrack_config::Config;
using youtrack_config::ConfigSource;
using youtrack_config::Env;

// The outer message that `Config::load` puts on every read failure the tests expect: a missing
// file, a directory, text that is not UTF-8 and an oversized file all share it, with the cause as
// the next element.
std::string not_found(const fs::path& path) {
    return "config file not found at " + path.string() + ", please run 'tolv auth login --base-url <url>'";
}

// The token goes through `SecretString`; empty sprint and board match a loaded file that lacks
// those keys, so a result compares equal to what a save of the same values reads back.
Config make_config(std::string url, std::string token, std::string sprint = {}, std::string board = {}) {
    Config config;
    config.url = std::move(url);
    config.token = youtrack_config::SecretString(token);
    config.default_sprint = std::move(sprint);
    config.board_name = std::move(board);
    return config;
}

// Windows seldom sets HOME: there the user profile stands in for it; elsewhere it counts for nothing.
#ifdef _WIN32
constexpr bool kProfileStandsInForHome = true;
#else
constexpr bool kProfileStandsInForHome = false;
#endif

// XDG_CONFIG_HOME wins whenever it is non-empty, even when relative; an empty one falls through to
// HOME plus ".config", and an empty HOME yields a relative ".config". With neither usable,
// `xdg_config_home`, `load_active` and `save_to` all fail with the single message "HOME not set"
// and add no context of their own.
TEST(ConfigHome, FollowsXdgThenHome) {
    struct Case {
        std::map<std::string, std::string> vars;
        std::optional<fs::path> home;  // nothing: "HOME not set"
    };
    const std::vector<Case> cases{
        {{{"XDG_CONFIG_HOME", "/xdg"}, {"HOME", "/home/u"}}, fs::path("/xdg")},
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, fs::path("/home/u/.config")},
        {{{"XDG_CONFIG_HOME", "relative/dir"}, {"HOME", "/home/u"}}, fs::path("relative/dir")},
        {{{"XDG_CONFIG_HOME", "/xdg"}}, fs::path("/xdg")},
        {{{"HOME", "/home/u"}}, fs::path("/home/u/.config")},
        {{{"HOME", ""}}, fs::path(".config")},
        {{}, std::nullopt},
        {{{"XDG_CONFIG_HOME", ""}}, std::nullopt},
        {{{"HOME", "/home/u"}, {"USERPROFILE", "/profile"}}, fs::path("/home/u/.config")},
        {{{"USERPROFILE", "/profile"}},
         kProfileStandsInForHome ? std::optional<fs::path>(fs::path("/profile/.config")) : std::nullopt},
    };
    for (const auto& c : cases) {
        // Prints the variable map, so a failing row names its own case.
        SCOPED_TRACE(testing::PrintToString(c.vars));
        Env env = Env::from_map(c.vars);
        if (c.home) {
            EXPECT_EQ(youtrack_config::xdg_config_home(env), *c.home);
            EXPECT_EQ(youtrack_config::app_dir(env), *c.home / "tolvane");
        } else {
            // The lambda discards the path; only the thrown chain is checked, and its one element
            // shows no outer layer was added.
            EXPECT_THAT(chain_of([&] { youtrack_config::xdg_config_home(env); }), ElementsAre("HOME not set"));
            EXPECT_THAT(chain_of([&] { Config::load_active(std::nullopt, "work", env); }),
                        ElementsAre("HOME not set"));
            EXPECT_THAT(chain_of([&] { Config{}.save_to(ConfigSource::instance("work"), env); }),
                        ElementsAre("HOME not set"));
        }
    }
}

// Sets or unsets a variable of the process environment (on Windows the one the wide API reads).
void set_process_env(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // The wide API wants UTF-16 names; a null value makes SetEnvironmentVariableW delete the
    // variable, which is how nullopt unsets it.
    const std::wstring wide_name = youtrack_client::win32::to_wide(name);
    ::SetEnvironmentVariableW(wide_name.c_str(), value ? youtrack_client::win32::to_wide(*value).c_str() : nullptr);
#else
    // The third argument 1 overwrites a value already present, so repeated `set` calls take
    // effect.
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
#endif
}

// Sets or unsets process environment variables for the lifetime of the object.
class ProcessEnvGuard {
public:
    // Only the first `set` of a name records its value, so the destructor restores what the
    // process had before the guard rather than an intermediate value; a recorded nullopt means the
    // variable was absent and will be unset again.
    void set(const std::string& name, const std::optional<std::string>& value) {
        if (!saved_.contains(name)) saved_.emplace(name, Env::process().get(name));
        set_process_env(name, value);
    }
    // Each name touched is set back, or unset when it had no value at first.
    ~ProcessEnvGuard() {
        for (const auto& [name, value] : saved_) set_process_env(name, value);
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// The overloads without an `Env` read the live process: XDG first, then HOME, then on Windows
// USERPROFILE. The guard puts all three back when the test ends.
TEST(ConfigHome, ProcessEnvironmentIsTheDefault) {
    ProcessEnvGuard env;
    env.set("XDG_CONFIG_HOME", "/from-process/xdg");
    env.set("HOME", "/from-process/home");
    EXPECT_EQ(youtrack_config::xdg_config_home(), fs::path("/from-process/xdg"));
    EXPECT_EQ(youtrack_config::app_dir(), fs::path("/from-process/xdg/tolvane"));
    env.set("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(youtrack_config::xdg_config_home(), fs::path("/from-process/home/.config"));
    EXPECT_EQ(youtrack_config::app_dir(), fs::path("/from-process/home/.config/tolvane"));
    env.set("HOME", std::nullopt);
    env.set("USERPROFILE", "/from-process/profile");
    if (kProfileStandsInForHome) {
        EXPECT_EQ(youtrack_config::xdg_config_home(), fs::path("/from-process/profile/.config"));
        // On Windows the profile has to go too, or the final check would still find a home;
        // elsewhere USERPROFILE is left set and must be ignored.
        env.set("USERPROFILE", std::nullopt);
    }
    EXPECT_THAT(chain_of([] { youtrack_config::xdg_config_home(); }), ElementsAre("HOME not set"));
}

// Values stay text: "0123" is not turned into a number, and "null" and "~" come back as those
// strings rather than as empty; the unknown key "other" is skipped without error.
TEST(ConfigLoad, ReadsTheFileAndKeepsValuesAsText) {
    TempDir dir;
    write_file(dir / "c.yml", "url: https://acme.example.com\ntoken: 0123\ndefault_sprint: null\nboard_name: ~\nother: 1\n");
    Config config = Config::load(dir / "c.yml");
    EXPECT_EQ(config, make_config("https://acme.example.com", "0123", "null", "~"));

    write_file(dir / "empty.yml", "");
    // An empty file yields a default `Config`, not an error.
    EXPECT_EQ(Config::load(dir / "empty.yml"), Config{});
    write_file(dir / "url-only.yml", "url: https://acme.example.com\n");
    EXPECT_EQ(Config::load(dir / "url-only.yml"), make_config("https://acme.example.com", ""));
}

// Read failures carry the `not_found` context plus the OS cause; files that are read but do not
// parse carry "parse <path>" plus the parser's cause.
TEST(ConfigLoad, BadFilesGiveAClearErrorNamingTheFile) {
    TempDir dir;
    const fs::path missing = dir / "missing.yml";
    EXPECT_THAT(chain_of([&] { Config::load(missing); }),
                ElementsAre(not_found(missing), os_text::no_such_file()));

    const fs::path directory = dir / "a-directory";
    fs::create_directory(directory);
    EXPECT_THAT(chain_of([&] { Config::load(directory); }),
                ElementsAre(not_found(directory), os_text::is_a_directory()));

    const fs::path latin1 = dir / "latin1.yml";
    write_file(latin1, "url: caf\xE9\n");
    EXPECT_THAT(chain_of([&] { Config::load(latin1); }),
                ElementsAre(not_found(latin1), "stream did not contain valid UTF-8"));

    const fs::path huge = dir / "huge.yml";
    write_file(huge, "url: x\n");
    // One byte past the limit, so the size check trips on the read side, before any parsing.
    fs::resize_file(huge, youtrack_config::max_config_file_size + 1);
    EXPECT_THAT(chain_of([&] { Config::load(huge); }), ElementsAre(not_found(huge), "file is larger than 4 MiB"));

    struct Broken {
        std::string name;
        std::string content;
        std::string cause;
    };
    // Each row pairs content with a fragment of the parser's cause; the binary row uses an
    // explicit length of 10 so the embedded zero bytes stay in the string.
    const std::vector<Broken> broken{
        {"binary.yml", std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10), "control characters are not allowed"},
        {"truncated.yml", "url: https://a.example.com\ntoken: 'perm:abc", "unexpected end of stream"},
        {"repeated.yml", "url: a\nurl: b\n", "duplicate field `url`"},
        {"sequence.yml", "- url\n", "invalid type: sequence, expected struct Config"},
        {"wrong-type.yml", "board_name: [a, b]\n", "board_name: invalid type: sequence, expected a string"},
        {"two-docs.yml", "url: a\n---\nurl: b\n", "more than one YAML document"},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.name);
        const fs::path path = dir / b.name;
        write_file(path, b.content);
        auto chain = chain_of([&] { Config::load(path); });
        // ASSERT rather than EXPECT, so `chain[1]` is never read from a shorter chain.
        ASSERT_EQ(chain.size(), 2u);
        EXPECT_EQ(chain[0], "parse " + path.string());
        EXPECT_THAT(chain[1], HasSubstr(b.cause));
        EXPECT_EQ(read_file(path), b.content);  // nothing overwritten
    }
}

TEST(ConfigLoad, LoadOrDefault) {
    TempDir dir;
    // A missing file, even in a missing directory, is forgiven and gives defaults; a directory in
    // its place still fails, so only absence is treated as "nothing saved yet".
    EXPECT_EQ(Config::load_or_default(dir / "no-such-dir" / "config-x.yml"), Config{});
    fs::create_directory(dir / "d");
    EXPECT_THAT(chain_of([&] { Config::load_or_default(dir / "d"); }),
                ElementsAre(not_found(dir / "d"), os_text::is_a_directory()));
    write_file(dir / "c.yml", "token: t\n");
    EXPECT_EQ(Config::load_or_default(dir / "c.yml"), make_config("", "t"));
}

// An application directory with instances a, b and c, each naming itself in its URL.
class ActiveConfig : public testing::Test {
protected:
    // Writes three instance files under home/tolvane but no pointer file, leaving each test to
    // decide whether a default instance exists.
    void SetUp() override {
        for (std::string name : {"a", "b", "c"}) {
            write_file(app / ("config-" + name + ".yml"), "url: https://" + name + ".example.com\ntoken: t\n");
        }
    }
    // `emplace` does not replace a key the caller already passed, so a test could supply its own
    // XDG_CONFIG_HOME; otherwise the temporary home is used.
    Env env(std::map<std::string, std::string> extra = {}) const {
        extra.emplace("XDG_CONFIG_HOME", home.path().string());
        return Env::from_map(std::move(extra));
    }
    // The pointer file config.yml names the default instance under the key "default".
    void point_to(const std::string& name) const { write_file(app / "config.yml", "default: " + name + "\n"); }

    // Declared before `app` because members are initialised in declaration order, and `app` is
    // built from `home.path()`.
    TempDir home;
    fs::path app = home.path() / "tolvane";
};

// Precedence is the option, then TOLVANE_INSTANCE, then the pointer file; values are trimmed of
// ASCII and Unicode white space, blank or non-UTF-8 values count as absent, and with nothing left
// the call fails with the "no instance configured" message.
TEST_F(ActiveConfig, ResolutionOrderIsOptionThenEnvironmentThenPointer) {
    struct Case {
        std::optional<std::string> option;
        std::optional<std::string> variable;
        std::optional<std::string> pointer;
        std::string expected;  // instance name, or "" for the "no instance configured" error
    };
    const std::vector<Case> cases{
        {"a", "b", "c", "a"},
        {std::nullopt, "b", "c", "b"},
        {std::nullopt, std::nullopt, "c", "c"},
        {std::nullopt, "", "c", "c"},             // an empty variable counts as unset
        {"  ", " \t", "c", "c"},                  // blank values count as absent
        {" a ", std::nullopt, std::nullopt, "a"},  // values are trimmed
        {std::nullopt, "\xC2\xA0" "b\xE3\x80\x80", std::nullopt, "b"},  // Unicode white space
        {std::nullopt, "b\xFF", "c", "c"},        // a variable that is not UTF-8 counts as unset
        {std::nullopt, std::nullopt, std::nullopt, ""},
        {"", "", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::make_tuple(c.option, c.variable, c.pointer)));
        // Clears the previous row's pointer; `fs::remove` on a missing file returns false instead
        // of throwing, so the first row is fine.
        fs::remove(app / "config.yml");
        if (c.pointer) point_to(*c.pointer);
        std::map<std::string, std::string> vars;
        if (c.variable) vars.emplace("TOLVANE_INSTANCE", *c.variable);
        if (c.expected.empty()) {
            EXPECT_THAT(chain_of([&] { Config::load_active(std::nullopt, c.option, env(vars)); }),
                        ElementsAre("no instance configured. Run `tolv auth login --base-url <url>` to create one."));
            continue;
        }
        // `load_active` returns the loaded config together with where it came from; the label is
        // what messages show to the user.
        auto [config, source] = Config::load_active(std::nullopt, c.option, env(vars));
        EXPECT_EQ(config.url, "https://" + c.expected + ".example.com");
        EXPECT_EQ(source, ConfigSource::instance(c.expected));
        EXPECT_EQ(source.label(), "instance '" + c.expected + "'");
    }
}

// An explicit file beats both the option "a" and a broken pointer; the pointer is never read, or
// its parse error would surface.
TEST_F(ActiveConfig, ExplicitFileBypassesTheStore) {
    write_file(app / "config.yml", "default: [broken\n");
    write_file(home / "explicit.yml", "url: https://explicit.example.com\ntoken: t\n");
    auto [config, source] = Config::load_active(home / "explicit.yml", "a", env());
    EXPECT_EQ(config.url, "https://explicit.example.com");
    EXPECT_EQ(source, ConfigSource::file(home / "explicit.yml"));
    EXPECT_EQ(source.label(), (home / "explicit.yml").string());

    // No configuration home needed either, and load errors come back without more context.
    auto [other, other_source] = Config::load_active(home / "explicit.yml", std::nullopt, Env::from_map({}));
    EXPECT_EQ(other.url, "https://explicit.example.com");
    // A missing explicit file reports exactly what `Config::load` reports, with no "load instance"
    // layer on top.
    EXPECT_THAT(chain_of([&] { Config::load_active(home / "nope.yml", std::nullopt, env()); }),
                ElementsAre(not_found(home / "nope.yml"), os_text::no_such_file()));
}

// The pointer is parsed even when the option already names the instance, so a broken pointer file
// blocks every store lookup.
TEST_F(ActiveConfig, BrokenPointerFailsEvenWithAnExplicitName) {
    write_file(app / "config.yml", "default: [broken\n");
    auto chain = chain_of([&] { Config::load_active(std::nullopt, "a", env()); });
    ASSERT_EQ(chain.size(), 2u);
    // Only the context is checked; the parse cause is the parser's own wording.
    EXPECT_EQ(chain[0], "parse " + (app / "config.yml").string());
}

// Three layers: which instance and path, the `not_found` read context, then the OS error.
TEST_F(ActiveConfig, MissingInstanceFileReportsThreeLevels) {
    const fs::path path = app / "config-work.yml";
    EXPECT_THAT(chain_of([&] { Config::load_active(std::nullopt, "work", env()); }),
                ElementsAre("load instance 'work' from " + path.string(), not_found(path), os_text::no_such_file()));
}

// Separators in either style, "." and "..", and an embedded NUL are refused before any file
// access; loading and saving give the same single message.
TEST_F(ActiveConfig, NamesThatWouldLeaveTheDirectoryAreRefused) {
    write_file(home / "evil.yml", "url: https://evil.example.com\ntoken: t\n");
    // The explicit length 3 keeps the NUL inside the string; the literal alone would end at it.
    for (const std::string& name : std::vector<std::string>{"../../evil", "a/b", "a\\b", ".", "..", std::string("a\0b", 3)}) {
        SCOPED_TRACE(name);
        auto chain = chain_of([&] { Config::load_active(std::nullopt, name, env()); });
        ASSERT_EQ(chain.size(), 1u);
        EXPECT_THAT(chain[0], HasSubstr("invalid instance name"));
        EXPECT_THAT(chain_of([&] { make_config("u", "t").save_to(ConfigSource::instance(name), env()); }),
                    ElementsAre(chain[0]));
    }
    // The listing proves that neither loading nor saving touched anything outside the home;
    // "tolvane" exists only because SetUp made it.
    EXPECT_EQ(entries_of(home.path()), (std::vector<std::string>{"evil.yml", "tolvane"}));
    // Names outside the instance-name rule that are harmless in a file name still work.
    write_file(app / "config-Work Items.yml", "url: w\n");
    EXPECT_EQ(Config::load_active(std::nullopt, "Work Items", env()).first.url, "w");
}

// A umask of 0 would leave new files open to all, so owner-only rights must come from the save
// itself; both created parent directories are checked as well, and on Windows that includes
// inheritance for new entries.
TEST(ConfigSave, WritesKeysInOrderAndOwnerOnly) {
    TempDir dir;
    UmaskGuard umask(0);
    const fs::path path = dir / "new" / "nested" / "config-x.yml";
    make_config("https://a.example.com", "perm:x").save(path);
    EXPECT_EQ(read_file(path), "url: https://a.example.com\ntoken: perm:x\n");
    expect_owner_only(path, false);
    expect_owner_only(dir / "new", true);
    expect_owner_only(dir / "new" / "nested", true);

    make_config("", "").save(path);
    // Empty values are written quoted as '' so they are not left bare in the file.
    EXPECT_EQ(read_file(path), "url: ''\ntoken: ''\n");

    make_config("u", "t", "Sprint 3", "yes").save(path);
    // "yes" is quoted so no YAML reader takes it for a boolean; the load right after shows the
    // round trip is exact, while empty sprint and board were simply omitted in the first save.
    EXPECT_EQ(read_file(path), "url: u\ntoken: t\ndefault_sprint: Sprint 3\nboard_name: 'yes'\n");
    EXPECT_EQ(Config::load(path), make_config("u", "t", "Sprint 3", "yes"));
    EXPECT_EQ(entries_of(path.parent_path()), std::vector<std::string>{"config-x.yml"});  // no temporary left
}

// A file that existed with wider rights ends at 0600, and saving through a symbolic link rewrites
// the target instead of putting a plain file where the link was.
TEST(ConfigSave, ExistingFileEndsOwnerOnlyAndLinksSurvive) {
#ifdef _WIN32
    GTEST_SKIP() << "permission bits are POSIX, and links need privileges on Windows (std::filesystem cannot make "
                    "them there); WindowsOwnerOnly.NewAndReplacedSecretFilesGrantOnlyTheCurrentUser checks replacing";
#else
    TempDir dir;
    const fs::path path = dir / "c.yml";
    write_file(path, "url: old\n");
    // Starts group- and world-readable so the save must narrow the mode, not merely keep it.
    fs::permissions(path, fs::perms(0644));
    make_config("u", "t").save(path);
    EXPECT_EQ(mode_of(path), 0600u);

    // A configuration file kept as a symbolic link (dot-file managers) stays a link.
    write_file(dir / "real" / "c.yml", "url: old\n");
    fs::create_symlink(dir / "real" / "c.yml", dir / "link.yml");
    make_config("u2", "t2").save(dir / "link.yml");
    EXPECT_TRUE(fs::is_symlink(dir / "link.yml"));
    EXPECT_EQ(Config::load(dir / "link.yml").url, "u2");
    // The rights of the link's target are narrowed too.
    EXPECT_EQ(mode_of(dir / "real" / "c.yml"), 0600u);
#endif
}

// If writing the new content fails partway, the old file must be left as it was and no temporary
// file may remain.
TEST(ConfigSave, WriteStoppedHalfwayLeavesTheOldFileIntact) {
#ifdef _WIN32
    GTEST_SKIP() << "a file-size limit (rlimit) that stops a write halfway is POSIX";
#else
    TempDir dir;
    const fs::path path = dir / "c.yml";
    const std::string old_content = "url: https://old.example.com\ntoken: old-token\n";
    write_file(path, old_content);

    // The file-size limit makes the write stop halfway with EFBIG, also for root.
    std::string long_url = "https://acme.example.com/" + std::string(10000, 'x');
    {
        // SIGXFSZ would otherwise end the process when the limit is hit; ignored, the write fails
        // with EFBIG instead.
        auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old_limit{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        rlimit limit = old_limit;
        // Only the soft limit drops, to 4096 bytes, well under the URL of over 10000 bytes, and
        // the hard limit stays, so the old soft limit can be restored.
        limit.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        auto chain = chain_of([&] { make_config(long_url, "new-token").save(path); });
        ::setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);
        EXPECT_THAT(chain, ElementsAre("write " + path.string(), "File too large (os error 27)"));
    }
    EXPECT_EQ(read_file(path), old_content);
    // The listing shows the partial temporary file was removed.
    EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"c.yml"});
#endif
}

// Three failing saves: a directory where the file belongs, a file where a parent directory
// belongs, and a value that cannot be serialised; none may change what is already on disk.
TEST(ConfigSave, FailedWriteLeavesTheOldFileIntact) {
    TempDir dir;
    const fs::path path = dir / "c.yml";
    const std::string old_content = "url: https://old.example.com\ntoken: old-token\n";
    write_file(path, old_content);

    // A directory in place of the file.
    fs::create_directory(dir / "d.yml");
    // The file inside the directory proves the save neither replaced nor emptied it.
    write_file(dir / "d.yml" / "keep", "kept");
    EXPECT_THAT(chain_of([&] { make_config("u", "t").save(dir / "d.yml"); }),
                ElementsAre("write " + (dir / "d.yml").string(), os_text::is_a_directory()));
    EXPECT_EQ(read_file(dir / "d.yml" / "keep"), "kept");

    // A file in place of the parent directory.
    write_file(dir / "file", "x");
    EXPECT_THAT(chain_of([&] { make_config("u", "t").save(dir / "file" / "c.yml"); }),
                ElementsAre("create " + (dir / "file").string(), os_text::not_a_directory()));
    EXPECT_EQ(read_file(dir / "file"), "x");

    // A value the writer cannot carry.
    EXPECT_THAT(chain_of([&] { make_config("bad\xFF", "t").save(path); }),
                ElementsAre("serialize config", "cannot write a text that is not valid UTF-8"));
    EXPECT_EQ(read_file(path), old_content);
    // No temporary file survives any of the failures.
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{"c.yml", "d.yml", "file"}));
}

// With an instance source the path is worked out from the given environment each time
// (XDG/cfg/tolvane/config-work.yml, creating the directory owner-only); with a file source the
// path is used as given.
TEST(ConfigSave, SaveToRecomputesTheHome) {
    TempDir home;
    Env env = Env::from_map({{"XDG_CONFIG_HOME", (home / "cfg").string()}});
    make_config("u", "t").save_to(ConfigSource::instance("work"), env);
    EXPECT_EQ(read_file(home / "cfg" / "tolvane" / "config-work.yml"), "url: u\ntoken: t\n");
    expect_owner_only(home / "cfg" / "tolvane", true);
    make_config("v", "t").save_to(ConfigSource::file(home / "other.yml"), env);
    EXPECT_EQ(read_file(home / "other.yml"), "url: v\ntoken: t\n");
}

// Only the short names url, token, sprint and board are accepted, matched exactly; values are
// stored untrimmed and may be empty. Field names, other case, leading blanks and near misses fail
// with one message listing the valid keys.
TEST(ConfigSetValue, SetsEachKeyAndRefusesOthers) {
    struct Case {
        std::string key;
        std::string value;
        Config expected;
    };
    const Config base = make_config("u", "t", "s", "b");
    const std::vector<Case> cases{
        {"url", " https://x.example.com/ ", make_config(" https://x.example.com/ ", "t", "s", "b")},
        {"token", "new-token", make_config("u", "new-token", "s", "b")},
        {"sprint", "Sprint 9", make_config("u", "t", "Sprint 9", "b")},
        {"board", "", make_config("u", "t", "s", "")},
        {"token", "", make_config("u", "", "s", "b")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Config config = base;
        config.set_value(c.key, c.value);
        EXPECT_EQ(config, c.expected);
    }
    for (std::string key : {"URL", "board_name", "default_sprint", " url", "", "tokens"}) {
        SCOPED_TRACE(key);
        Config config = base;
        EXPECT_THAT(chain_of([&] { config.set_value(key, "x"); }),
                    ElementsAre("unknown config key: " + key + " (valid: url, token, sprint, board)"));
        // A refused key leaves every field as it was.
        EXPECT_EQ(config, base);
    }
}

// Clearing the board through `set_value` leaves it empty, so the save omits its key entirely.
TEST(ConfigSetValue, ClearedBoardIsLeftOutOnSave) {
    TempDir dir;
    Config config = make_config("u", "t", "", "Main");
    config.set_value("board", "");
    config.save(dir / "c.yml");
    EXPECT_EQ(read_file(dir / "c.yml"), "url: u\ntoken: t\n");
}

// The same message for a missing URL, a missing token or both; only emptiness is checked here.
TEST(ConfigClient, RefusesAnEmptyUrlOrToken) {
    const std::string message = "url and token must be set; run 'tolv auth login --base-url <url>'";
    for (const auto& config : {make_config("", "t"), make_config("https://a.example.com", ""), Config{}}) {
        EXPECT_THAT(chain_of([&] { (void)config.client(); }), ElementsAre(message));
    }
}

TEST(ConfigClient, BuildsTheClientFromUrlAndToken) {
    // Trailing slashes are stripped from the base URL, both of them in "youtrack//".
    auto client = make_config("https://acme.example.com/youtrack//", "perm:x").client();
    EXPECT_EQ(client.base_url(), "https://acme.example.com/youtrack");
    // Blanks count as set.
    EXPECT_NO_THROW((void)make_config(" ", " ").client());
}

// Copies own separate bytes: reassigning `b` leaves `c` unchanged, and the moved-from `a` ends
// empty.
TEST(SecretString, CopiesAndMovesKeepTheirOwnBytes) {
    youtrack_config::SecretString a("perm:abc");
    youtrack_config::SecretString b = a;
    EXPECT_EQ(b.expose(), "perm:abc");
    youtrack_config::SecretString c = std::move(a);
    EXPECT_EQ(c.expose(), "perm:abc");
    EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): moved-from is empty by contract
    b = youtrack_config::SecretString("other");
    EXPECT_EQ(b.expose(), "other");
    EXPECT_EQ(c.expose(), "perm:abc");

    // A string too long for the small-string buffer, so its characters live on the heap; after the
    // move the source must be empty.
    std::string source = "from-a-string-long-enough-for-the-heap";
    youtrack_config::SecretString d(std::move(source));
    EXPECT_EQ(d.expose(), "from-a-string-long-enough-for-the-heap");
    EXPECT_TRUE(source.empty());  // NOLINT(bugprone-use-after-move): the source is wiped
}

}  // namespace
