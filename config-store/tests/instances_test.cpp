/*
 * Checks the store of named instances: the naming rule, the name derived from a server URL, the
 * choice among an explicit name, an environment value and the default pointer, and an Instances
 * object rooted in a temporary directory. Instance files are config-<name>.yml in the application
 * directory, and the default pointer is config.yml holding a default key. Failures are compared as
 * error chains from chain_of, outer context first, with the operating system's wording taken from
 * os_text. Several tests also check what is left on disk, so reads are shown to create nothing and
 * writes to leave no stray files.
 */
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.hpp"
#include "youtrack_client/paths.hpp"
#include "youtrack_config/config.hpp"
#include "youtrack_config/instances.hpp"

namespace {

namespace fs = std::filesystem;
using config_store_test::chain_of;
using config_store_test::entries_of;
using config_store_test::expect_owner_only;
using config_store_test::read_file;
using config_store_test::TempDir;
using config_store_test::write_file;
namespace os_text = config_store_test::os_text;
using testing::ElementsAre;
using testing::HasSubstr;
using youtrack_config::Env;
using youtrack_config::instances::derive_instance_from_url;
using youtrack_config::instances::Instances;
using youtrack_config::instances::resolve_instance_name;
using youtrack_config::instances::validate_instance_name;

// Windows file names ignore case: there "Config-c.yml" is the file of instance c, and listed as such.
#ifdef _WIN32
constexpr bool kNamesIgnoreCase = true;
#else
// Here case matters, so Config-c.yml belongs to no instance and the listing leaves it out.
constexpr bool kNamesIgnoreCase = false;
#endif

// The common tail of every invalid-character message; each case puts the offending character and
// its opening quote just before it.
const std::string kInvalidChar = "': only lowercase letters, digits, and '-' allowed";

// The first broken rule wins: a bad first character is reported as a start error even when later
// characters are invalid too. For a multi-byte UTF-8 character the whole character, not one byte,
// is quoted in the message.
TEST(InstanceNames, ValidationReportsTheFirstViolation) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"a", ""},
        {"a-", ""},
        {"a1-b2", ""},
        {"", "instance name cannot be empty"},
        {"1a", "instance name must start with a lowercase letter: '1a'"},
        {"Main", "instance name must start with a lowercase letter: 'Main'"},
        {"-a", "instance name must start with a lowercase letter: '-a'"},
        {"\xC3\xA9t\xC3\xA9", "instance name must start with a lowercase letter: '\xC3\xA9t\xC3\xA9'"},
        {"a_b", "instance name contains invalid character '_" + kInvalidChar},
        {"aB", "instance name contains invalid character 'B" + kInvalidChar},
        {"a.b", "instance name contains invalid character '." + kInvalidChar},
        {"a\xC3\xA9x_", "instance name contains invalid character '\xC3\xA9" + kInvalidChar},
        {"a\xF0\x9F\x98\x80", "instance name contains invalid character '\xF0\x9F\x98\x80" + kInvalidChar},
        {"a b", "instance name contains invalid character ' " + kInvalidChar},
        {"a/b", "instance name contains invalid character '/" + kInvalidChar},
    };
    // An empty expected error means the name must pass with an empty chain; otherwise the chain
    // holds exactly that one message.
    for (const auto& [name, error] : cases) {
        SCOPED_TRACE(name);
        auto chain = chain_of([&] { validate_instance_name(name); });
        if (error.empty()) {
            EXPECT_TRUE(chain.empty());
        } else {
            EXPECT_THAT(chain, ElementsAre(error));
        }
    }
}

TEST(InstanceNames, DerivedFromTheFirstLabelOfTheHost) {
    const std::string ip = "cannot derive instance name from IP address ";
    const std::string single = "cannot derive instance name from single-label host ";
    const std::string pass = "; pass --instance <name>";
    struct Case {
        std::string url;
        std::vector<std::string> expected;  // one element: the name; more: the error chain
    };
    const std::vector<Case> cases{
        {"https://acme.example.com", {"acme"}},
        {"https://acme.example.com:8443/youtrack?x=1#f", {"acme"}},
        {"https://ACME.Example.COM", {"acme"}},
        {"https://user:pw@acme.example.com/", {"acme"}},
        {"https:acme.example.com", {"acme"}},
        {"  https://acme.example.com  ", {"acme"}},
        {"https://acme-2.example.com", {"acme-2"}},
        {"https://b\xC3\xBC" "cher.example.com", {"xn--bcher-kva"}},
        {"https://B\xC3\x9C" "CHER.example.com", {"xn--bcher-kva"}},
        {"http://localhost:8080", {"", single + "localhost" + pass}},
        {"https://.example.com", {"", single + ".example.com" + pass}},
        {"https://10.0.0.1", {"", ip + "10.0.0.1" + pass}},
        {"https://127.1:8080/x", {"", ip + "127.0.0.1" + pass}},
        {"https://[::1]", {"", ip + "[::1]" + pass}},
        {"https://[2001:DB8:0:0:0:0:0:1]:443", {"", ip + "[2001:db8::1]" + pass}},
        {"acme.example.com", {"", "parse URL acme.example.com", "relative URL without a base"}},
        {"", {"", "parse URL ", "relative URL without a base"}},
        {"https://acme.example.com:99999", {"", "parse URL https://acme.example.com:99999", "invalid URL"}},
        {"https://", {"", "parse URL https://", "invalid URL"}},
        {"acme.example.com:8080", {"", "URL has no host: acme.example.com:8080"}},
        {"file:///etc/passwd", {"", "URL has no host: file:///etc/passwd"}},
        {"mailto:someone@acme.example.com", {"", "URL has no host: mailto:someone@acme.example.com"}},
        {"https://1acme.example.com",
         {"", "subdomain 1acme is not a valid instance name",
          "instance name must start with a lowercase letter: '1acme'"}},
        {"https://my_team.example.com",
         {"", "subdomain my_team is not a valid instance name",
          "instance name contains invalid character '_" + kInvalidChar}},
        // Other schemes keep the host as written; the label is shown before lower-casing.
        {"foo://Acme.example.com", {"acme"}},
        {"foo://1Acme.example.com",
         {"", "subdomain 1Acme is not a valid instance name",
          "instance name must start with a lowercase letter: '1acme'"}},
    };
    // One expected element is the derived name with no error; with more, the first element is
    // unused filler and the rest is the exact error chain.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        if (c.expected.size() == 1) {
            std::string name;
            auto chain = chain_of([&] { name = derive_instance_from_url(c.url); });
            EXPECT_TRUE(chain.empty()) << testing::PrintToString(chain);
            EXPECT_EQ(name, c.expected[0]);
        } else {
            std::vector<std::string> error(c.expected.begin() + 1, c.expected.end());
            EXPECT_EQ(chain_of([&] { (void)derive_instance_from_url(c.url); }), error);
        }
    }
}

// Candidates are trimmed, and the first non-blank one wins, in the order explicit name,
// environment value, pointer. An environment value that is not valid UTF-8 counts as absent, and
// the multi-byte characters around ops are trimmed as well. Inner spaces stay, so "a b" comes back
// unchanged, and when nothing is left the result is nullopt.
TEST(InstanceNames, ResolutionTakesTheFirstNonBlankCandidate) {
    using Opt = std::optional<std::string>;
    struct Case {
        Opt explicit_name, env, pointer, expected;
    };
    const std::vector<Case> cases{
        {"ops", "env", "ptr", "ops"},
        {"  ops  ", std::nullopt, std::nullopt, "ops"},
        {"  ", std::nullopt, "main", "main"},
        {std::nullopt, "", "main", "main"},
        {std::nullopt, " env\n", "main", "env"},
        {std::nullopt, "env\xFF", "main", "main"},
        {"\xC2\xA0ops\xE2\x80\x83", std::nullopt, std::nullopt, "ops"},
        {"a b", std::nullopt, std::nullopt, "a b"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"", " ", "\t", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::make_tuple(c.explicit_name, c.env, c.pointer)));
        EXPECT_EQ(resolve_instance_name(c.explicit_name, c.env, c.pointer), c.expected);
    }
}

// Each test gets a fresh temporary home whose application directory is not created up front, so
// tests can check when the store makes it.
class Store : public testing::Test {
protected:
    TempDir home;
    fs::path app = home.path() / "tolvane";
    Instances store{app};
};

// on_disk builds its directory from XDG_CONFIG_HOME. With an empty environment it fails with the
// single message about HOME, and building the store writes nothing to disk.
TEST_F(Store, OnDiskUsesTheConfigurationHome) {
    EXPECT_EQ(Instances::on_disk(Env::from_map({{"XDG_CONFIG_HOME", home.path().string()}})).app_dir(), app);
    EXPECT_THAT(chain_of([] { Instances::on_disk(Env::from_map({})); }), ElementsAre("HOME not set"));
    EXPECT_FALSE(fs::exists(app));
}

TEST_F(Store, WithoutADirectoryNothingIsListedAndNothingCreated) {
    EXPECT_TRUE(store.list().empty());
    EXPECT_EQ(store.read_default_pointer(), std::nullopt);
    EXPECT_FALSE(store.instance_exists("a"));
    EXPECT_FALSE(fs::exists(app));
}

// Entries named config-<name>.yml count, even a directory such as config-dir.yml, and so does a
// name outside the naming rule such as Work Items. The pointer, an empty name, other extensions,
// suffixes after .yml and names that are not UTF-8 are skipped. The order is by bytes, so Work
// Items, starting with an uppercase letter, comes before a.
TEST_F(Store, ListKeepsInstanceFilesOnlySortedByBytes) {
    std::vector<std::string> files{"config.yml",    "config-.yml",           "config-b.yml",     "config-a.yml",
                                   "Config-c.yml",  "config-x.yaml",         "config-Work Items.yml",
                                   "config-z.yml.bak", "other.txt"};
#ifndef _WIN32
    // A name that is not UTF-8 names no instance. (Windows keeps names in UTF-16: none is such.)
    files.push_back("config-bad\xFF.yml");
#endif
    for (const std::string& name : files) write_file(app / name, "url: x\n");
    fs::create_directory(app / "config-dir.yml");
    std::vector<std::string> expected{"Work Items", "a", "b"};
    if (kNamesIgnoreCase) expected.push_back("c");
    expected.push_back("dir");
    EXPECT_EQ(store.list(), expected);
    EXPECT_TRUE(store.instance_exists("a"));
    EXPECT_TRUE(store.instance_exists("Work Items"));
    EXPECT_EQ(store.instance_exists("c"), kNamesIgnoreCase);
}

TEST_F(Store, NamesOutsideAsciiAreFileNamesInUtf8) {
    // Outside the naming rule, yet harmless in a file name.
    const std::string name = "W\xC3\xB6rk \xE6\x9D\xB1\xE4\xBA\xAC";
    // The name goes through path_from_utf8, so the test file has the exact name the store looks
    // for on every platform.
    const fs::path file = app / youtrack_client::path_from_utf8("config-" + name + ".yml");
    write_file(file, "url: w\n");
    EXPECT_THAT(store.list(), ElementsAre(name));
    EXPECT_TRUE(store.instance_exists(name));
    EXPECT_EQ(store.instance_path(name), file);
    EXPECT_EQ(youtrack_config::Config::load(store.instance_path(name)).url, "w");
}

// A file in the application directory's place makes list fail with a read error, unlike a missing
// directory, which lists nothing.
TEST_F(Store, ListFailsWhenTheDirectoryIsAFile) {
    write_file(app, "not a directory");
    EXPECT_THAT(chain_of([&] { store.list(); }),
                ElementsAre("read " + app.string(), os_text::not_a_directory()));
}

// Names are joined into config-<name>.yml without the naming rule, but any that could reach
// outside the directory (separators, dot names, an embedded NUL) throw. evil.yml in the home is
// the file ../evil would reach, so the false instance_exists shows a refusal rather than a missing
// file.
TEST_F(Store, InstancePathsRefuseNamesThatLeaveTheDirectory) {
    EXPECT_EQ(store.instance_path("work"), app / "config-work.yml");
    EXPECT_EQ(store.instance_path("Work Items"), app / "config-Work Items.yml");
    EXPECT_EQ(store.default_pointer_path(), app / "config.yml");
    write_file(home / "evil.yml", "url: x\n");
    for (const std::string& name : std::vector<std::string>{"../evil", "/etc/passwd", "a\\b", ".", "..",
                                                            std::string("a\0b", 3)}) {
        SCOPED_TRACE(name);
        auto chain = chain_of([&] { (void)store.instance_path(name); });
        ASSERT_EQ(chain.size(), 1u);
        EXPECT_THAT(chain[0], HasSubstr("invalid instance name '"));
        EXPECT_FALSE(store.instance_exists(name));
    }
}

TEST_F(Store, DefaultPointerReading) {
    struct Case {
        std::string content;
        std::optional<std::string> expected;
        std::string cause;  // when not empty: "parse {}" over an error containing it
    };
    // Blank files, a blank or missing default and a bare document separator all give nullopt. The
    // value is trimmed even inside quotes, and words such as yes stay text. Parse failures come
    // back as two links: the pointer path, then a cause containing the expected text.
    const std::vector<Case> cases{
        {"", std::nullopt},
        {"  \n\t\n", std::nullopt},
        {"default: main\n", "main"},
        {"default: '  main  '\n", "main"},
        {"default:   main   \n", "main"},
        {"default: ''\n", std::nullopt},
        {"default:\n", std::nullopt},
        {"default: yes\n", "yes"},
        {"default: Work Items\n", "Work Items"},
        {"other: x\n", std::nullopt},
        {"---\n", std::nullopt},
        {"default: main\nextra: [1, 2]\n", "main"},
        {"default: a\ndefault: b\n", std::nullopt, "duplicate field `default`"},
        {"default: [a]\n", std::nullopt, "default: invalid type: sequence"},
        {"- main\n", std::nullopt, "expected struct DefaultPointer"},
        {"main\n", std::nullopt, "expected struct DefaultPointer"},
        {"default: a\n---\ndefault: b\n", std::nullopt, "more than one YAML document"},
        {"default: [broken\n", std::nullopt, "line"},
    };
    const fs::path pointer = app / "config.yml";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        write_file(pointer, c.content);
        if (c.cause.empty()) {
            EXPECT_EQ(store.read_default_pointer(), c.expected);
            continue;
        }
        auto chain = chain_of([&] { (void)store.read_default_pointer(); });
        ASSERT_EQ(chain.size(), 2u);
        EXPECT_EQ(chain[0], "parse " + pointer.string());
        EXPECT_THAT(chain[1], HasSubstr(c.cause));
    }
    // A directory in the pointer's place is a read error, not a missing pointer.
    fs::remove(pointer);
    fs::create_directory(pointer);
    EXPECT_THAT(chain_of([&] { (void)store.read_default_pointer(); }),
                ElementsAre("read " + pointer.string(), os_text::is_a_directory()));
}

// Explicit name, then TOLVANE_INSTANCE, then the pointer; a blank explicit name or an empty
// environment value falls through to the pointer.
TEST_F(Store, ResolveReadsThePointerFirst) {
    Env env = Env::from_map({{"TOLVANE_INSTANCE", "from-env"}});
    EXPECT_EQ(store.resolve("ops", env), "ops");
    EXPECT_EQ(store.resolve(std::nullopt, env), "from-env");
    write_file(app / "config.yml", "default: main\n");
    EXPECT_EQ(store.resolve("  ", Env::from_map({})), "main");
    EXPECT_EQ(store.resolve(std::nullopt, Env::from_map({{"TOLVANE_INSTANCE", ""}})), "main");
    // The name is not checked against the rule, nor looked for on disk.
    EXPECT_EQ(store.resolve("Not Valid", Env::from_map({})), "Not Valid");
    // The pointer is read before the candidates are compared, so a broken pointer file makes
    // resolve fail even when an explicit name is given.
    write_file(app / "config.yml", "default: [broken\n");
    auto chain = chain_of([&] { store.resolve("ops", env); });
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain[0], "parse " + (app / "config.yml").string());
    // With no pointer and only blank candidates, resolve fails with a single message telling how
    // to create an instance.
    fs::remove(app / "config.yml");
    EXPECT_THAT(chain_of([&] { store.resolve(" ", Env::from_map({})); }),
                ElementsAre("no instance configured. Run `tolv auth login --base-url <url>` to create one."));
}

// An invalid name is refused before anything is created, so the application directory is still
// absent afterwards.
TEST_F(Store, WriteDefaultPointer) {
    EXPECT_THAT(chain_of([&] { store.write_default_pointer("Bad"); }),
                ElementsAre("instance name must start with a lowercase letter: 'Bad'"));
    EXPECT_FALSE(fs::exists(app));

    store.write_default_pointer("ops");  // no instance file for ops is needed
    EXPECT_EQ(read_file(app / "config.yml"), "default: ops\n");
    expect_owner_only(app / "config.yml", false);
    expect_owner_only(app, true);
    EXPECT_EQ(store.read_default_pointer(), "ops");

    // Words a YAML reader could take as booleans, null or numbers are written in single quotes, so
    // they read back as the same text.
    for (std::string name : {"yes", "y", "no", "on", "true", "null", "nan", "nil"}) {
        SCOPED_TRACE(name);
        store.write_default_pointer(name);
        EXPECT_EQ(read_file(app / "config.yml"), "default: '" + name + "'\n");
        EXPECT_EQ(store.read_default_pointer(), name);
    }
    // Repeated writes leave only the pointer file, with no temporary files.
    EXPECT_EQ(entries_of(app), std::vector<std::string>{"config.yml"});

    // A directory in the way of the pointer.
    fs::remove(app / "config.yml");
    // Both failures below give the step and the path first, then the system's reason.
    fs::create_directory(app / "config.yml");
    EXPECT_THAT(chain_of([&] { store.write_default_pointer("ops"); }),
                ElementsAre("write " + (app / "config.yml").string(), os_text::is_a_directory()));

    // A file in the way of the application directory.
    TempDir other;
    write_file(other / "tolvane", "x");
    Instances blocked(other / "tolvane");
    EXPECT_THAT(chain_of([&] { blocked.write_default_pointer("ops"); }),
                ElementsAre("create " + (other / "tolvane").string(), os_text::not_a_directory()));
}

// Deleting checks the name first, then that the file exists, and leaves a pointer that names the
// removed instance as it was.
TEST_F(Store, DeleteRemovesOnlyTheInstanceFile) {
    write_file(app / "config-work.yml", "url: x\n");
    write_file(app / "config.yml", "default: work\n");

    EXPECT_THAT(chain_of([&] { store.delete_("Bad"); }),
                ElementsAre("instance name must start with a lowercase letter: 'Bad'"));
    EXPECT_THAT(chain_of([&] { store.delete_("ghost"); }), ElementsAre("instance 'ghost' does not exist"));

    store.delete_("work");
    EXPECT_FALSE(fs::exists(app / "config-work.yml"));
    EXPECT_EQ(read_file(app / "config.yml"), "default: work\n");
    EXPECT_THAT(chain_of([&] { store.delete_("work"); }), ElementsAre("instance 'work' does not exist"));

    // A directory with an instance file's name counts as existing, so deletion goes on to remove
    // it and reports that it is a directory.
    fs::create_directory(app / "config-dir.yml");
    EXPECT_THAT(chain_of([&] { store.delete_("dir"); }),
                ElementsAre("remove " + (app / "config-dir.yml").string(), os_text::is_a_directory()));
}

// Follows the order a login takes: the name from the URL, a default config because the file is
// missing, the two values set, the instance saved, and then the pointer written. load_active, with
// both optional arguments empty, must then find the instance through the pointer and return an
// equal config labelled as that instance.
TEST_F(Store, LoginLikeFlowSavesThenPoints) {
    Env env = Env::from_map({{"XDG_CONFIG_HOME", home.path().string()}});
    Instances disk = Instances::on_disk(env);
    std::string name = derive_instance_from_url("https://acme.example.com");
    youtrack_config::Config config = youtrack_config::Config::load_or_default(disk.instance_path(name));
    config.set_value("url", "https://acme.example.com");
    config.set_value("token", "perm:x");
    config.save_to(youtrack_config::ConfigSource::instance(name), env);
    disk.write_default_pointer(name);
    EXPECT_THAT(disk.list(), ElementsAre("acme"));
    auto [loaded, source] = youtrack_config::Config::load_active(std::nullopt, std::nullopt, env);
    EXPECT_EQ(loaded, config);
    EXPECT_EQ(source.label(), "instance 'acme'");
}

}  // namespace
