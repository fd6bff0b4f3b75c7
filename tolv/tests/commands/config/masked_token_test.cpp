// The token as `config show` and `config view` print it.
#include <gtest/gtest.h>

#include "presentation/text.hpp"

TEST(MaskedToken, ShowsFourAndFourCharactersOfLongTokensOnly) {
    using tolv::presentation::masked_token;
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"a", "..."},
        {"abcdefgh", "..."},
        {"abcdefghi", "abcd...fghi"},
        {"perm:abcdefghijklmnopqrstuvwxyz0123456789", "perm...6789"},
        {"\u00e4\u00f6\u00fc\u00e4\u00f6\u00fc\u00e4\u00f6", "..."},  // eight characters, sixteen bytes
        {"\u00e4\u00f6\u00fc\u00e4x\u00f6\u00fc\u00e4\u00f6", "\u00e4\u00f6\u00fc\u00e4...\u00f6\u00fc\u00e4\u00f6"},
    };
    for (const auto& [token, shown] : cases) EXPECT_EQ(masked_token(token), shown) << token;
}
