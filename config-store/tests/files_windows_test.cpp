#ifdef _WIN32
// Owner-only files and directories on Windows, read back from the system: a protected access
// list that grants the current user, and nobody else, anything. And the atomic writes: the old
// content stays until the new one is complete, and nothing is replaced where none was asked for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <fstream>
#include <random>
#include <thread>

#include "youtrack_client/error.hpp"
#include "youtrack_client/win32.hpp"
#include "youtrack_config/files.hpp"
#include "youtrack_config/store_lock.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class TempDir {
public:
    TempDir() {
        std::random_device random;
        path_ = fs::temp_directory_path() / (L"tolv-test-\u00FC-" + std::to_wstring(random()));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    fs::path operator/(const wchar_t* name) const { return path_ / name; }

private:
    fs::path path_;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::wstring> entries_of(const fs::path& dir) {
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().wstring());
    std::sort(names.begin(), names.end());
    return names;
}

std::wstring current_user_sid() {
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
std::wstring access_list(const fs::path& path) {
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
bool under_wine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

struct Grants {
    bool protected_list = false;
    ACCESS_MASK user = 0;              // what the current user is granted
    std::vector<std::wstring> others;  // everybody else granted anything, the system account aside
    std::vector<BYTE> user_flags;      // inheritance flags of the user's entries
};

Grants grants_of(const fs::path& path) {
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
void expect_owner_only(const fs::path& path, bool directory) {
    const Grants grants = grants_of(path);
    EXPECT_EQ(grants.user, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS)) << path;
    EXPECT_TRUE(grants.others.empty()) << path << ": " << youtrack_client::win32::to_utf8(grants.others.front());
    const BYTE inherit = directory ? (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) : 0;
    EXPECT_EQ(grants.user_flags, std::vector<BYTE>{inherit}) << path;
    if (!under_wine()) {
        EXPECT_TRUE(grants.protected_list) << path;
    }
}

void set_access_list(const fs::path& path, const wchar_t* sddl) {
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

TEST(WindowsOwnerOnly, NewAndReplacedSecretFilesGrantOnlyTheCurrentUser) {
    TempDir dir;
    const fs::path file = dir / L"config-work.yml";
    youtrack_config::write_secure(file, "token: secret\n");
    EXPECT_EQ(read_file(file), "token: secret\n");
    expect_owner_only(file, false);

    // A file that everybody could read is replaced by one only its owner can.
    const fs::path open_file = dir / L"config.yml";
    write_file(open_file, "default: old\n");
    set_access_list(open_file, L"D:P(A;;FA;;;WD)");
    ASSERT_FALSE(grants_of(open_file).others.empty());
    youtrack_config::write_secure(open_file, "default: work\n");
    EXPECT_EQ(read_file(open_file), "default: work\n");
    expect_owner_only(open_file, false);
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::wstring>{L"config-work.yml", L"config.yml"}));
}

TEST(WindowsOwnerOnly, NewDirectoriesGrantOnlyTheCurrentUserAndPassItOn) {
    TempDir dir;
    const fs::path existing = dir / L"existing";
    fs::create_directory(existing);
    const std::wstring before = access_list(existing);
    const fs::path app = existing / L"tolvane";
    youtrack_config::ensure_app_dir(app / L"nested");
    expect_owner_only(app, true);
    expect_owner_only(app / L"nested", true);
    EXPECT_EQ(access_list(existing), before);

    // write_secure makes missing parents the same way.
    youtrack_config::write_secure(dir / L"fresh" / L"config.yml", "x");
    expect_owner_only(dir / L"fresh", true);

    const fs::path file = dir / L"a-file";
    write_file(file, "");
    try {
        youtrack_config::ensure_app_dir(file / L"sub");
        ADD_FAILURE() << "a file in the way was taken for a directory";
    } catch (const youtrack_client::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("create "));
    }
}

TEST(WindowsAtomicWrite, ReplacingKeepsTheAccessListAndRefusingKeepsTheContent) {
    TempDir dir;
    const fs::path file = dir / L"notes.md";
    write_file(file, "old");
    const std::wstring shared = L"D:P(A;;FA;;;" + current_user_sid() + L")(A;;FR;;;WD)";
    set_access_list(file, shared.c_str());
    const std::wstring before = access_list(file);
    ASSERT_FALSE(grants_of(file).others.empty());
    youtrack_config::write_file_atomic(file, "new text");
    EXPECT_EQ(read_file(file), "new text");
    EXPECT_EQ(access_list(file), before);

    try {
        youtrack_config::write_file_atomic(file, "never", false);
        ADD_FAILURE() << "an existing file was replaced";
    } catch (const youtrack_client::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("(os error 183)"));
    }
    EXPECT_EQ(read_file(file), "new text");
    youtrack_config::write_file_atomic(dir / L"fresh.md", "x", false);
    EXPECT_EQ(read_file(dir / L"fresh.md"), "x");
    EXPECT_THROW(youtrack_config::write_file_atomic(dir.path(), "x"), youtrack_client::Error);
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::wstring>{L"fresh.md", L"notes.md"}));
}

TEST(WindowsAtomicWrite, StreamingWriterReplacesOnlyOnCommit) {
    TempDir dir;
    const fs::path file = dir / L"download.bin";
    write_file(file, "old");
    {
        youtrack_config::StreamingFileWriter writer(file);
        writer.write("partial");
    }
    EXPECT_EQ(read_file(file), "old");
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::wstring>{L"download.bin"}));
    {
        youtrack_config::StreamingFileWriter writer(file);
        writer.write("first try");
        writer.restart();
        writer.write("whole ");
        writer.write(std::string(100000, 'x'));
        writer.commit();
    }
    EXPECT_EQ(read_file(file), "whole " + std::string(100000, 'x'));
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::wstring>{L"download.bin"}));
}

TEST(WindowsReadTextFile, ReadsBoundedUtf8AndNamesTheSystemError) {
    TempDir dir;
    write_file(dir / L"ok.yml", "url: \xC3\xBC\n");
    EXPECT_EQ(youtrack_config::read_text_file(dir / L"ok.yml"), "url: \xC3\xBC\n");
    write_file(dir / L"big.yml", std::string(2048, 'x'));
    EXPECT_THROW(youtrack_config::read_text_file(dir / L"big.yml", 1024), youtrack_client::Error);
    write_file(dir / L"bad.yml", "\xFF");
    EXPECT_THROW(youtrack_config::read_text_file(dir / L"bad.yml"), youtrack_client::Error);
    try {
        youtrack_config::read_text_file(dir / L"missing.yml");
        ADD_FAILURE() << "a missing file was read";
    } catch (const youtrack_client::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("(os error 2)"));
    }
    EXPECT_TRUE(youtrack_config::metadata_readable(dir / L"ok.yml"));
    EXPECT_FALSE(youtrack_config::metadata_readable(dir / L"missing.yml"));
}

TEST(WindowsDirectoryEntries, NamesArriveAsUtf8AndRemovalReportsWhatIsMissing) {
    TempDir dir;
    write_file(dir / L"config-\u6771\u4EAC.yml", "x");
    write_file(dir / L"config-a.yml", "y");
    auto names = youtrack_config::directory_entry_names(dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"config-a.yml", "config-\xE6\x9D\xB1\xE4\xBA\xAC.yml"}));
    EXPECT_EQ(youtrack_config::remove_file(dir / L"config-a.yml"), std::nullopt);
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::wstring>{L"config-\u6771\u4EAC.yml"}));
    EXPECT_EQ(youtrack_config::remove_file(dir / L"config-a.yml", true), std::nullopt);
    const auto missing = youtrack_config::remove_file(dir / L"config-a.yml");
    ASSERT_TRUE(missing.has_value());
    EXPECT_THAT(missing->message(), HasSubstr("(os error 2)"));
    try {
        youtrack_config::directory_entry_names(dir / L"absent");
        ADD_FAILURE() << "a missing directory was listed";
    } catch (const youtrack_client::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("read "));
    }
}

TEST(WindowsStoreLock, ASecondHolderWaitsForTheFirst) {
    TempDir dir;
    const fs::path app = dir / L"app";
    auto first = std::make_unique<youtrack_config::StoreLock>(app);
    expect_owner_only(app, true);
    EXPECT_TRUE(fs::exists(app / L".tolvane.lock"));
    // The second holder gets the lock only once the first has let it go.
    std::atomic<bool> first_released{false};
    std::atomic<bool> second_saw_release{false};
    std::thread second([&] {
        youtrack_config::StoreLock lock(app);
        second_saw_release = first_released.load();
    });
    first_released = true;
    first.reset();
    second.join();
    EXPECT_TRUE(second_saw_release.load());
}

}  // namespace
#endif
