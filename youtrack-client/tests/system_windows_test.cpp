/*
 * Checks the Windows-only system layer directly in the running process, with no server: conversion
 * between UTF-8 and UTF-16 and its handling of bad input, the one-line text of system errors,
 * reads of the environment through Env::process, conversion of host names to ASCII form, and the
 * wiping of secret buffers. The whole file is compiled only when _WIN32 is defined.
 */
#ifdef _WIN32
// The Windows forms of the system services: text at the API edge, the environment through the
// wide API and international host names through IdnToAscii.
#include <gtest/gtest.h>

#include <windows.h>

#include "youtrack_client/env.hpp"
#include "youtrack_client/system_services.hpp"
#include "youtrack_client/win32.hpp"

namespace {

using namespace youtrack_client;

TEST(WindowsText, Utf8AndUtf16RoundTripOutsideTheBasicPlane) {
    const std::string utf8 = "na\xC3\xAFve \xE2\x82\xAC \xF0\x9F\x98\x80";  // naïve € 😀
    // The last character takes four UTF-8 bytes and becomes a surrogate pair in the wide string,
    // so the round trip covers characters that need more than one UTF-16 unit.
    const std::wstring wide = win32::to_wide(utf8);
    EXPECT_EQ(wide, L"na\u00EFve \u20AC \U0001F600");
    EXPECT_EQ(win32::to_utf8(wide), utf8);
    EXPECT_EQ(win32::to_wide(""), L"");
    // Broken input is replaced, never dropped silently or thrown on.
    EXPECT_EQ(win32::to_wide("a\xFF" "b"), L"a\uFFFDb");
}

TEST(WindowsText, SystemErrorsReadAsTheSystemWritesThem) {
    const Error error = win32::system_error(ERROR_FILE_NOT_FOUND);
    const std::string text = error.what();
    // The text must end with the numeric code in parentheses, have system-provided words before it
    // and stay on a single line.
    EXPECT_TRUE(text.ends_with(" (os error 2)")) << text;
    EXPECT_GT(text.size(), std::string(" (os error 2)").size()) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
}

TEST(WindowsEnvironment, ValuesArriveAsUtf8AndEmptyIsNotUnset) {
    ASSERT_TRUE(::SetEnvironmentVariableW(L"TOLV_TEST_WIDE", L"C:\\Users\\J\u00F6rg \u6771\u4EAC"));
    ASSERT_TRUE(::SetEnvironmentVariableW(L"TOLV_TEST_EMPTY", L""));
    // A value of 5000 characters checks that long values arrive whole.
    const std::wstring long_value(5000, L'x');
    ASSERT_TRUE(::SetEnvironmentVariableW(L"TOLV_TEST_LONG", long_value.c_str()));
    const Env& env = Env::process();
    EXPECT_EQ(env.get("TOLV_TEST_WIDE"), std::optional<std::string>("C:\\Users\\J\xC3\xB6rg \xE6\x9D\xB1\xE4\xBA\xAC"));
    // An empty value reads as an empty string, while a variable that was never set reads as
    // nullopt.
    EXPECT_EQ(env.get("TOLV_TEST_EMPTY"), std::optional<std::string>(""));
    EXPECT_EQ(env.get("TOLV_TEST_LONG"), std::optional<std::string>(std::string(5000, 'x')));
    EXPECT_EQ(env.get("TOLV_TEST_NEVER_SET"), std::nullopt);
}

TEST(WindowsSystemServices, InternationalHostNamesInAsciiForm) {
    struct Case {
        std::string domain;
        std::optional<std::string> ascii;
    };
    const Case cases[] = {
        {"b\xC3\xBC" "cher.example", "xn--bcher-kva.example"},
        {"B\xC3\x9C" "CHER.Example", "xn--bcher-kva.example"},
        {"\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "xn--r8jz45g.xn--zckzah"},
        // A label longer than 63 characters once encoded is no host name.
        {std::string(70, 'a') + "\xC3\xBC.example", std::nullopt},
    };
    // Mixed-case input must fold to the same lowercase ASCII form. An unusable result comes back
    // as nullopt rather than an exception.
    for (const auto& c : cases) EXPECT_EQ(system::idn_to_ascii(c.domain), c.ascii) << c.domain;
}

TEST(WindowsSystemServices, WipeClearsEveryByte) {
    std::string secret = "token-123";
    system::secure_wipe(secret.data(), secret.size());
    // All nine bytes of the nine-character secret must be zero afterwards, and the string keeps
    // its length.
    EXPECT_EQ(secret, std::string(9, '\0'));
}

}  // namespace
#endif
