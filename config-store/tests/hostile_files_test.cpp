// Configuration files crafted to exhaust the reader.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.hpp"
#include "youtrack_config/config.hpp"
#include "youtrack_config/env.hpp"
#include "youtrack_config/files.hpp"
#include "youtrack_config/instances.hpp"

namespace {

namespace fs = std::filesystem;
using config_store_test::chain_of;
using config_store_test::TempDir;
using config_store_test::write_file;
using testing::ElementsAre;
using testing::HasSubstr;
using youtrack_config::Config;

const std::string kMiB(1024 * 1024, 'x');

// `count` aliases of the anchor "a" in a flow sequence.
std::string aliases(std::size_t count) {
    std::string out = "[";
    for (std::size_t i = 0; i < count; ++i) out += i ? ",*a" : "*a";
    return out + "]";
}

TEST(HostileFiles, AliasesMayNotExpandPastTheSizeOfAWholeFile) {
    TempDir dir;
    struct Case {
        std::string name;
        std::string content;
    };
    const std::vector<Case> bombs{
        // Under the 4 MiB file cap, yet a million copies of one MiB: about a TiB.
        {"bomb.yml", "url: &a " + kMiB + "\ntoken: t\nextra: " + aliases(1'000'000) + "\n"},
        // Five copies are already more than a file may hold, also under a key nobody reads.
        {"five.yml", "url: u\ntoken: t\nk: &a " + kMiB + "\nextra: " + aliases(5) + "\n"},
        {"keys.yml", "url: &a " + kMiB + "\n*a : 1\ntoken: *a\nx: *a\ny: *a\nz: *a\n"},
    };
    for (const auto& b : bombs) {
        SCOPED_TRACE(b.name);
        const fs::path path = dir / b.name;
        write_file(path, b.content);
        ASSERT_LE(b.content.size(), youtrack_config::max_config_file_size);
        auto chain = chain_of([&] { (void)Config::load(path); });
        ASSERT_EQ(chain.size(), 2u);
        EXPECT_EQ(chain[0], "parse " + path.string());
        EXPECT_THAT(chain[1], HasSubstr("YAML aliases expand to more than 4 MiB (at line "));
    }

    // Aliases within the bound still read.
    const fs::path fine = dir / "fine.yml";
    write_file(fine, "url: &a " + kMiB + "\ntoken: *a\nextra: " + aliases(2) + "\n");
    const Config config = Config::load(fine);
    EXPECT_EQ(config.url, kMiB);
    EXPECT_EQ(config.token.expose(), kMiB);
}

TEST(HostileFiles, TheDefaultPointerIsReadWithTheSameBound) {
    TempDir home;
    youtrack_config::instances::Instances store(home / "tolvane");
    const fs::path pointer = store.default_pointer_path();
    write_file(pointer, "default: &a " + kMiB + "\nother: " + aliases(1'000'000) + "\n");
    auto chain = chain_of([&] { (void)store.read_default_pointer(); });
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0], "parse " + pointer.string());
    EXPECT_THAT(chain[1], HasSubstr("YAML aliases expand to more than 4 MiB"));
}

}  // namespace
