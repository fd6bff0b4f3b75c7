// Which names from the service the program takes as file names of its own accord, under the
// rules of each platform (both are checked on every platform).
#include <gtest/gtest.h>

#include <string>

#include "commands/server_file_name.hpp"

namespace {

using tolv::commands::usable_server_file_name;
using tolv::platform::FileNameRules;

TEST(ServerFileName, OneVisibleComponentOnEveryPlatformAndWhatWindowsReadsAsItIsThere) {
    const struct {
        std::string name;
        bool posix, windows;
    } cases[] = {
        {"notes.txt", true, true},
        {"report", true, true},
        {".hidden", true, true},
        {"a.b.c", true, true},
        {"caf\xc3\xa9 \xe2\x9c\x93.txt", true, true},
        // Not one component of the current directory.
        {"", false, false},
        {".", false, false},
        {"..", false, false},
        {"a/b", false, false},
        {"a\\b", false, false},
        {std::string("nul\0x", 5), false, false},
        // Control characters, which a listing or a shell's completion would obey.
        {"esc\x1b[2J", false, false},
        {"tab\tname", false, false},
        {"new\nline", false, false},
        {"del\x7f", false, false},
        {"c1\xc2\x9b" "31m", false, false},
        // Invisible characters that reorder or break the name: "a<U+202E>gpj.exe" shows as
        // "aexe.jpg".
        {"a\xe2\x80\xaegpj.exe", false, false},
        {"a\xe2\x80\xaa", false, false},
        {"a\xe2\x81\xa6", false, false},
        {"a\xe2\x81\xa9", false, false},
        {"a\xe2\x80\x8e", false, false},
        {"a\xe2\x80\x8f", false, false},
        {"a\xd8\x9c", false, false},
        {"a\xe2\x80\xa8", false, false},
        {"a\xe2\x80\xa9", false, false},
        // Their neighbours are ordinary characters.
        {"a\xe2\x80\x8d\xe2\x80\xaf\xd8\x9b\xc2\xa0", true, true},
        // Windows reads ":" as a drive or a data stream and forbids <>"|?*.
        {"C:evil.txt", true, false},
        {"a:b.txt", true, false},
        {"a<b", true, false},
        {"a>b", true, false},
        {"a\"b", true, false},
        {"a|b", true, false},
        {"a?b", true, false},
        {"a*b", true, false},
        // Devices, in any case, with or without an extension.
        {"CON", true, false},
        {"con", true, false},
        {"Prn", true, false},
        {"AUX", true, false},
        {"NUL.txt", true, false},
        {"nul.tar.gz", true, false},
        {"COM1.log", true, false},
        {"com9", true, false},
        {"COM0", true, false},
        {"LPT1", true, false},
        {"lpt5.txt", true, false},
        {"CON .txt", true, false},
        {"CONIN$", true, false},
        {"conout$.txt", true, false},
        {"COM\xc2\xb9", true, false},
        {"lpt\xc2\xb3.txt", true, false},
        // Names that only begin or end like a device are files.
        {"CONSOLE", true, true},
        {"NULL.txt", true, true},
        {"auxiliary", true, true},
        {"COM10", true, true},
        {"COM", true, true},
        {"LPT", true, true},
        {"COM\xc2\xb4", true, true},
        {"x.con", true, true},
        {"_CON", true, true},
        // Windows drops a trailing dot or space, so these would name another file.
        {"report.", true, false},
        {"trail ", true, false},
        {"a..", true, false},
        // Windows gives every long name a short alias of 8.3 letters with a "~" and a number or
        // hash ("IMPORT~1.TXT", "IMPO~ZG0.TXT" under Wine) that opens the long file: a server
        // name of that shape could stand for a file that is already there, in any letter case.
        {"IMPO~ZG0.TXT", true, false},
        {"import~1.txt", true, false},
        {"ABC~1", true, false},
        {"A~B.C", true, false},
        {"~1", true, false},
        {"Ab$~7{x}.'_'", true, false},
        // Names that no alias has: longer than 8.3, nothing after the "~", a space, two dots.
        {"notes~draft.markdown", true, true},
        {"IMPORT~1.TEXT", true, true},
        {"a~.txt", true, true},
        {"~", true, true},
        {"my file~1.txt", true, true},
        {"a~1.b.c", true, true},
        {"README.md", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(usable_server_file_name(c.name, FileNameRules::posix), c.posix) << c.name;
        EXPECT_EQ(usable_server_file_name(c.name, FileNameRules::windows), c.windows) << c.name;
    }
}

TEST(ServerFileName, ThisPlatformsRulesDecide) {
#ifdef _WIN32
    EXPECT_FALSE(usable_server_file_name("C:evil.txt"));
#else
    EXPECT_TRUE(usable_server_file_name("C:evil.txt"));
#endif
    EXPECT_TRUE(usable_server_file_name("notes.txt"));
}

}  // namespace
