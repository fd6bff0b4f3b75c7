// `tolv completions` through the real binary: no configuration needed, the same script as the
// generator gives.
#include <gtest/gtest.h>

#include "cli/cli.hpp"
#include "completions/completions.hpp"
#include "support/tolv_runner.hpp"

namespace {

TEST(CompletionsE2E, EveryShellWithoutAnyConfiguration) {
    tolv::testing::Sandbox box;  // an empty home: no instance, no pointer file
    const auto tree = tolv::cli::Cli::command([](std::string_view) { return std::nullopt; });
    for (auto shell : tolv::cli::all_shells()) {
        const std::string name(tolv::cli::value_name(shell));
        auto r = box.tolv({"completions", name}, {.env = {"TOLVANE_CONFIG=/nowhere/zq-config.yml", "TOLVANE_INSTANCE=zq-instance"}});
        ASSERT_EQ(r.status, 0) << name << "\n" << tolv::testing::describe(r);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, tolv::completions::generate(tree, shell, "tolv")) << name;
        EXPECT_EQ(r.out.find("zq-"), std::string::npos);  // no environment value is written in
    }
    EXPECT_TRUE(box.app_files().empty());
}

}  // namespace
