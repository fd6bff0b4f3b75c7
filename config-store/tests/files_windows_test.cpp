#ifdef _WIN32
// Owner-only files and directories on Windows, read back from the system: a protected access
// list that grants the current user, and nobody else, anything. And the atomic writes: the old
// content stays until the new one is complete, and nothing is replaced where none was asked for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "youtrack_client/error.hpp"
#include "youtrack_config/files.hpp"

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
    const std::wstring only_me_file = L"D:P(A;;FA;;;" + current_user_sid() + L")";
    const fs::path file = dir / L"config-work.yml";
    youtrack_config::write_secure(file, "token: secret\n");
    EXPECT_EQ(read_file(file), "token: secret\n");
    EXPECT_EQ(access_list(file), only_me_file);

    // A file that everybody could read is replaced by one only its owner can.
    const fs::path open_file = dir / L"config.yml";
    write_file(open_file, "default: old\n");
    set_access_list(open_file, L"D:P(A;;FA;;;WD)");
    ASSERT_EQ(access_list(open_file), L"D:P(A;;FA;;;WD)");
    youtrack_config::write_secure(open_file, "default: work\n");
    EXPECT_EQ(read_file(open_file), "default: work\n");
    EXPECT_EQ(access_list(open_file), only_me_file);
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::wstring>{L"config-work.yml", L"config.yml"}));
}

TEST(WindowsOwnerOnly, NewDirectoriesGrantOnlyTheCurrentUserAndPassItOn) {
    TempDir dir;
    const std::wstring only_me_dir = L"D:P(A;OICI;FA;;;" + current_user_sid() + L")";
    const fs::path existing = dir / L"existing";
    fs::create_directory(existing);
    const std::wstring before = access_list(existing);
    const fs::path app = existing / L"tolvane";
    youtrack_config::ensure_app_dir(app / L"nested");
    EXPECT_EQ(access_list(app), only_me_dir);
    EXPECT_EQ(access_list(app / L"nested"), only_me_dir);
    EXPECT_EQ(access_list(existing), before);

    // write_secure makes missing parents the same way.
    youtrack_config::write_secure(dir / L"fresh" / L"config.yml", "x");
    EXPECT_EQ(access_list(dir / L"fresh"), only_me_dir);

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
    youtrack_config::write_file_atomic(file, "new text");
    EXPECT_EQ(read_file(file), "new text");
    EXPECT_EQ(access_list(file), shared);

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

}  // namespace
#endif
