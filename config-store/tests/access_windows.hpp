#pragma once
// Access lists of files and directories on Windows, read back from the system, for the tests that
// check owner-only files there. Only the Windows build has these.
#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "youtrack_client/win32.hpp"

namespace config_store_test {

namespace fs = std::filesystem;

inline std::wstring current_user_sid() {
    HANDLE token = nullptr;
    EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    EXPECT_TRUE(::GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
    ::CloseHandle(token);
    wchar_t* text = nullptr;
    ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text);
    std::wstring sid = text;
    ::LocalFree(text);
    return sid;
}

// The access list of a file or directory in the system's own text form, for example
// "D:P(A;OICI;FA;;;S-1-5-21-...)": "P" for protected, one "A" (allow) entry per grant.
inline std::wstring access_list(const fs::path& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD rc = ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                             nullptr, nullptr, &descriptor);
    EXPECT_EQ(rc, ERROR_SUCCESS) << path;
    if (rc != ERROR_SUCCESS) return {};
    wchar_t* text = nullptr;
    ::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                           nullptr);
    std::wstring sddl = text ? text : L"";
    ::LocalFree(text);
    ::LocalFree(descriptor);
    return sddl;
}

// Wine keeps no access lists of its own: it shows the file's POSIX mode as one, with an entry
// for the system account and without the protected flag.
inline bool under_wine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

struct Grants {
    bool protected_list = false;
    ACCESS_MASK user = 0;              // what the current user is granted
    std::vector<std::wstring> others;  // everybody else granted anything, the system account aside
    std::vector<BYTE> user_flags;      // inheritance flags of the user's entries
};

inline Grants grants_of(const fs::path& path) {
    Grants grants;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD rc = ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                             &dacl, nullptr, &descriptor);
    EXPECT_EQ(rc, ERROR_SUCCESS) << path;
    if (rc != ERROR_SUCCESS) return grants;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    grants.protected_list = (control & SE_DACL_PROTECTED) != 0;
    const std::wstring user = current_user_sid();
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        ::GetAce(dacl, i, &entry);
        const auto* header = static_cast<ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        wchar_t* text = nullptr;
        ::ConvertSidToStringSidW(reinterpret_cast<PSID>(&allowed->SidStart), &text);
        const std::wstring sid = text;
        ::LocalFree(text);
        if (sid == user) {
            grants.user |= allowed->Mask;
            grants.user_flags.push_back(header->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE));
        } else if (sid != L"S-1-5-18" || !under_wine()) {
            grants.others.push_back(sid);
        }
    }
    ::LocalFree(descriptor);
    return grants;
}

// Only the current user may do anything with `path`, and with a directory that goes for what is
// created inside it too.
inline void expect_owner_only(const fs::path& path, bool directory) {
    const Grants grants = grants_of(path);
    EXPECT_EQ(grants.user, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS)) << path;
    EXPECT_TRUE(grants.others.empty()) << path << ": " << youtrack_client::win32::to_utf8(grants.others.front());
    const BYTE inherit = directory ? (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) : 0;
    EXPECT_EQ(grants.user_flags, std::vector<BYTE>{inherit}) << path;
    if (!under_wine()) {
        EXPECT_TRUE(grants.protected_list) << path;
    }
}

inline void set_access_list(const fs::path& path, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr));
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    std::wstring name = path.wstring();
    ASSERT_EQ(::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                      dacl, nullptr),
              ERROR_SUCCESS);
    ::LocalFree(descriptor);
}

}  // namespace config_store_test
#endif
