// Which issue URLs `open --browser` hands to the system's opener.
#include <gtest/gtest.h>

#include "commands/open.hpp"

using tolv::commands::open::is_web_address;

// is_web_address accepts only absolute http or https addresses with a non-empty host, and it
// compares the scheme without regard to case. Anything after the host, even spaces, semicolons,
// percent signs or backslashes, is left for the browser to read.
TEST(OpenWebAddress, OnlyHttpOrHttpsWithAHostPasses) {
    // Each of these passes: an upper-case scheme and host, IPv4 and bracketed IPv6 literals with
    // or without a port, user info before the host, and a non-ASCII host.
    for (const char* url : {
             "https://yt.example.com/issue/X-1",
             "HTTPS://YT.EXAMPLE.COM/issue/X-1",
             "http://127.0.0.1:8080/youtrack/issue/X-1",
             "http://[::1]/issue/X-1",
             "https://bot@yt.example.com/issue/X-1",
             "https://b\xC3\xBC" "cher.example/issue/X-1",
             // What follows the host is the browser's to read.
             "https://yt.example.com/issue/X 1;\"%&=,^!",
             "https://yt.example.com/a b/issue/C:\\x.bat",
         })
        EXPECT_TRUE(is_web_address(url)) << url;
    // Each of these fails: no scheme at all, a file, javascript or ftp scheme, an empty host,
    // fewer than two slashes, leading whitespace, a tab in the scheme or right after the host, a
    // space or percent escape in the host, port 99999 beyond the valid range, and an empty host
    // before a port.
    for (const char* url : {
             "cmd /c mkdir INJ&/issue/X-1",
             "C:\\windows\\system32\\winver.exe /issue/X-1",
             "file:///usr/bin/xterm#/issue/X-1",
             "javascript:alert(1)/issue/X-1",
             "/usr/bin/xterm/issue/X-1",
             "ftp://yt.example.com/issue/X-1",
             "https:///issue/X-1",
             "https:yt.example.com/issue/X-1",
             "https:/yt.example.com/issue/X-1",
             " https://yt.example.com/issue/X-1",
             "ht\ttps://yt.example.com/issue/X-1",
             "https://yt example.com/issue/X-1",
             "https://yt.example.com\t/issue/X-1",
             "https://yt%20example.com/issue/X-1",
             "https://yt.example.com:99999/issue/X-1",
             "https://:443/issue/X-1",
             "https://cmd /c mkdir INJ&/issue/X-1",
         })
        EXPECT_FALSE(is_web_address(url)) << url;
}
