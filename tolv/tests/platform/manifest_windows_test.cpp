/*
 * Loads the built program as a data image, reads the manifest resource Windows uses when starting
 * it, and checks that the text contains each expected element. manifest_of returns an empty string
 * on any failure, which the test's first assertion catches.
 */
#ifdef _WIN32
// The application manifest that tolv.exe carries, read from the built program's resources the
// way Windows finds it when it starts the program.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "youtrack_client/win32.hpp"

namespace {

std::string manifest_of(const std::string& program) {
    // These flags map the file for reading resources without running any of its code.
    const HMODULE image = ::LoadLibraryExW(youtrack_client::win32::to_wide(program).c_str(), nullptr,
                                           LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    // The failure is recorded here as well, and the empty result then stops the test at its first
    // assertion.
    if (image == nullptr) {
        ADD_FAILURE() << program << " could not be loaded: " << youtrack_client::win32::system_error(::GetLastError()).what();
        return {};
    }
    std::string text;
    // Resource ID 1 of type RT_MANIFEST is the manifest Windows reads for an executable. If the
    // find or the load fails, text stays empty.
    if (const HRSRC found = ::FindResourceW(image, MAKEINTRESOURCEW(1), RT_MANIFEST)) {
        if (const HGLOBAL loaded = ::LoadResource(image, found)) {
            // The bytes are copied before FreeLibrary, because the resource memory belongs to the
            // mapped image.
            text.assign(static_cast<const char*>(::LockResource(loaded)), ::SizeofResource(image, found));
        }
    }
    ::FreeLibrary(image);
    return text;
}

TEST(ExecutableManifest, DeclaresLongPathsUtf8AndTheSupportedWindowsVersions) {
    const std::string manifest = manifest_of(TOLV_BINARY);
    ASSERT_FALSE(manifest.empty()) << TOLV_BINARY << " carries no application manifest";
    const char* expected[] = {
        R"(<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>)",
        R"(<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>)",
        R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
        R"(<supportedOS Id="{e2011457-1546-43c5-a5fe-008deee3d3f0}"/>)",  // Vista
        R"(<supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"/>)",  // 7
        R"(<supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"/>)",  // 8
        R"(<supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"/>)",  // 8.1
        R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)",  // 10 and 11
    };
    // Plain substring search: each element must appear exactly as written, attribute order and
    // quoting included, but its position in the manifest does not matter.
    for (const char* part : expected) EXPECT_NE(manifest.find(part), std::string::npos) << part << "\n" << manifest;
}

}  // namespace
#endif
