// `tolv issue attachment` end to end: the real binary against the loopback fake YouTrack, files
// in real temporary directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands/issue/attachment/attachment.hpp"
#include "fake_youtrack/raw_server.hpp"
#include "fake_youtrack/server.hpp"
#include "presentation/text.hpp"
#include "support/tolv_runner.hpp"

namespace {

using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fault;
using fake_youtrack::Fixture;
using tolv::testing::describe;
using tolv::testing::entries;
using tolv::testing::read_file;
using tolv::testing::RunOptions;
using tolv::testing::RunResult;
using tolv::testing::Sandbox;
using tolv::testing::write_file;
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Deterministic non-text content: each step is a linear congruential update of a 32-bit state that
// wraps on overflow, and the top eight bits become the byte. The same size and seed give the same
// bytes in every run, so expected content can be rebuilt without being stored.
std::string binary_bytes(std::size_t n, unsigned seed = 7) {
    std::string s(n, '\0');
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

// DEMO-4 "Files" holds report.pdf, notes.txt and capture.bin; DEMO-5 holds nothing. capture.bin
// is small but for the tests that need a large download (LargeAttachmentE2e): twenty megabytes
// made and stored cost every test that has them.
class AttachmentE2e : public ::testing::Test {
protected:
    // The capture size is a parameter so LargeAttachmentE2e can ask for 20 MB while the others
    // keep 4096 bytes. The capture member is filled in the initializer list, before the body, so
    // the same bytes go into the fixture and stay at hand as the expected download.
    explicit AttachmentE2e(std::size_t capture_size = 4096) : capture(binary_bytes(capture_size)) {
        Fixture f = Fixture::basic();
        f.issue("DEMO", "Files")
            .attachment("report.pdf", "%PDF-1.7\n<html> is not a page here", "application/pdf")
            .attachment("notes.txt", "first line\n", "text/plain")
            .attachment("capture.bin", capture, "application/octet-stream");
        f.issue("DEMO", "Nothing attached");
        // The server starts only once the fixture is complete. The instance "main" needs its base
        // URL and token, so the instance is added after the server exists.
        server = std::make_unique<FakeYouTrack>(f);
        sandbox.add_instance("main", server->base_url(), server->token());
        // The commands run in a subdirectory, so a test can put a file beside it, in
        // sandbox.dir(), that lies outside the current directory.
        work = sandbox.dir() / "work";
        fs::create_directories(work);
    }

    // Runs the binary in work unless a test names another directory. Relative names such as
    // capture.bin therefore resolve inside work.
    RunResult tolv(std::vector<std::string> args, RunOptions options = {}) {
        if (options.cwd.empty()) options.cwd = work;
        return sandbox.tolv(std::move(args), std::move(options));
    }

    // Changes what the service lists for one of DEMO-4's attachments.
    void set_attachment(const std::string& name, const std::string& key, const json& value) {
        // Every attachment of that name, in every issue, gets the new value. A test that renames
        // one must rename it back by its new name, as the loop in
        // ServerNamesThatAreNotOneFileNameAreRefused does.
        server->with_store([&](fake_youtrack::Store& s) {
            for (auto& issue : s.issues)
                for (auto& a : issue.data["attachments"])
                    if (a["name"] == name) a[key] = value;
            s.changed();
        });
    }
    // Returns the listed url of the first attachment with that name, or an empty string when no
    // attachment has that name.
    std::string url_of(const std::string& name) {
        return server->with_store([&](fake_youtrack::Store& s) {
            for (auto& issue : s.issues)
                for (auto& a : issue.data["attachments"])
                    if (a["name"] == name) return a["url"].get<std::string>();
            return std::string();
        });
    }
    // Counts the requests the server matches against /api/files/, the attachment downloads. A
    // count of zero shows that no file content was fetched.
    std::size_t file_requests() { return server->requests_for("/api/files/").size(); }

    std::string capture;
    std::unique_ptr<FakeYouTrack> server;
    Sandbox sandbox;
    fs::path work;
};

// capture.bin of 20 MB: far more than any buffer on its way.
class LargeAttachmentE2e : public AttachmentE2e {
protected:
    // 20 * 1024 * 1024 = 20,971,520 bytes.
    LargeAttachmentE2e() : AttachmentE2e(20 * 1024 * 1024) {}
};

TEST_F(AttachmentE2e, ListAsTableAndJson) {
    // The listing trusts the size the service reports rather than the stored bytes. capture.bin
    // holds 4096 bytes but is listed as 20,971,520, which the table shows as 20.00 MB. notes.txt
    // ("first line\n") is 11 bytes, shown as 11 B.
    set_attachment("capture.bin", "size", 20 * 1024 * 1024);  // the size is the service's word
    const RunResult r = tolv({"issue", "attachment", "list", "DEMO-4"});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_NE(r.out.find("| ID "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("| NAME "), std::string::npos);
    EXPECT_NE(r.out.find("| 20.00 MB "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("| 11 B "), std::string::npos) << r.out;
    // The last line of the table is its closing border.
    EXPECT_TRUE(r.out.ends_with("+\n")) << r.out;
    // Rows keep the service's order: report.pdf was added before capture.bin.
    EXPECT_LT(r.out.find("report.pdf"), r.out.find("capture.bin"));

    const RunResult j = tolv({"issue", "attachment", "list", "DEMO-4", "--json"});
    ASSERT_EQ(j.status, 0) << describe(j);
    const json list = json::parse(j.out);
    ASSERT_EQ(list.size(), 3u);
    std::vector<std::string> keys;
    for (const auto& [k, v] : list[2].items()) keys.push_back(k);
    // ordered_json keeps keys in the order they were printed, so this checks the field order of
    // the output and not just the set of fields.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "url", "size", "mimeType", "created", "author"}));
    EXPECT_EQ(list[2]["size"], 20 * 1024 * 1024);

    EXPECT_EQ(tolv({"issue", "attachment", "list", "DEMO-5"}).out, "No attachments on DEMO-5.\n");
    // With --json, even quiet mode prints the result, and an issue without attachments gives an
    // empty array.
    EXPECT_EQ(tolv({"--quiet", "issue", "attachment", "list", "DEMO-5", "--json"}).out, "[]\n");

    // A name with control characters is shown visibly in the table, kept as is in JSON.
    set_attachment("notes.txt", "name", "notes\x1b[31m.txt");
    // The escape byte appears as ^[ in the table, so no terminal colour code reaches the screen.
    EXPECT_NE(tolv({"issue", "attachment", "list", "DEMO-4"}).out.find("notes^[[31m.txt"), std::string::npos);

    const RunResult missing = tolv({"issue", "attachment", "list", "DEMO-99"});
    EXPECT_EQ(missing.status, 1);
    // DEMO-99 is not in the fixture; the HTTP 404 appears under the command's own context line.
    EXPECT_TRUE(missing.err.starts_with("Error: list attachments\n\nCaused by:\n    HTTP 404")) << missing.err;
}

TEST_F(AttachmentE2e, AddUploadsTheFileByteForByte) {
    // A mebibyte and an odd tail: many pieces of the upload, the last one short. (Each mebibyte
    // more costs seconds where both ends run under Wine.)
    const std::string bytes = binary_bytes(1024 * 1024 + 5, 99);
    // 1024 * 1024 + 5 = 1,048,581 bytes with seed 99, different from the capture's bytes.
    write_file(work / "dump.core", bytes);
    const RunResult r = tolv({"issue", "attachment", "add", "DEMO-5", "dump.core"});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "Attached dump.core to DEMO-5.\n");
    // Exactly one upload request is made, with one multipart part named "file" that carries the
    // file's name and its exact bytes.
    const auto uploads = server->requests_for("/api/issues/DEMO-5/attachments");
    ASSERT_EQ(uploads.size(), 1u);
    ASSERT_EQ(uploads[0].parts.size(), 1u);
    EXPECT_EQ(uploads[0].parts[0].name, "file");
    EXPECT_EQ(uploads[0].parts[0].filename, "dump.core");
    EXPECT_TRUE(uploads[0].parts[0].content == bytes);
    // What the service stored is what a download gives back.
    const RunResult back = tolv({"issue", "attachment", "get", "DEMO-5", "dump.core", "--output", "back.core"});
    ASSERT_EQ(back.status, 0) << describe(back);
    EXPECT_TRUE(read_file(work / "back.core") == bytes);
    write_file(work / "dump.core", "small");  // what follows needs no large file

    // An empty answer does not confirm the upload.
    server->fault("POST", "/api/issues/DEMO-5/attachments", Fault::raw(200, {{"Content-Type", "application/json"}}, "[]"));
    // The POST is made to answer 200 with an empty JSON list. The command must fail with status 1
    // and print nothing on standard output.
    const RunResult empty = tolv({"issue", "attachment", "add", "DEMO-5", "dump.core"});
    EXPECT_EQ(empty.status, 1) << describe(empty);
    EXPECT_EQ(empty.out, "");
    EXPECT_NE(empty.err.find("is not YouTrack's confirmation (an empty list where the new records were expected)"),
              std::string::npos)
        << empty.err;

    // Dry run: the file is checked, nothing is sent.
    server->clear_requests();
    // The dry-run line names the file and the issue; in quiet mode a dry run of add prints
    // nothing.
    EXPECT_EQ(tolv({"--dry-run", "issue", "attachment", "add", "DEMO-5", "dump.core"}).out,
              "DRY-RUN: would attach dump.core to DEMO-5.\n");
    EXPECT_EQ(tolv({"--dry-run", "--quiet", "issue", "attachment", "add", "DEMO-5", "dump.core"}).out, "");
    // A missing file, a directory ("."), and a missing file under --dry-run all fail with the same
    // message. The file is checked before a dry run stops.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"issue", "attachment", "add", "DEMO-5", "missing.bin"},
          std::vector<std::string>{"issue", "attachment", "add", "DEMO-5", "."},
          std::vector<std::string>{"--dry-run", "issue", "attachment", "add", "DEMO-5", "missing.bin"}}) {
        const RunResult bad = tolv(args);
        EXPECT_EQ(bad.status, 1);
        EXPECT_EQ(bad.err, fmt::format("Error: {} is not a regular file\n", args.back())) << bad.err;
    }
    // The request log was cleared before the dry runs, so an empty log means neither the dry runs
    // nor the refused files sent anything.
    EXPECT_TRUE(server->requests().empty());

    // A file that exists but an issue that does not: the 404 comes under the context "upload
    // dump.core".
    const RunResult refused = tolv({"issue", "attachment", "add", "DEMO-99", "dump.core"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.starts_with("Error: upload dump.core\n\nCaused by:\n    HTTP 404")) << refused.err;
}

TEST_F(LargeAttachmentE2e, GetWritesTwentyMegabytesByteForByte) {
    // A file already at the server's name is replaced by the download.
    write_file(work / "capture.bin", "old content");
    // Quiet mode still prints the Saved line; it is the command's result. The byte count is that
    // of the data received, 20,971,520.
    const RunResult r = tolv({"--quiet", "issue", "attachment", "get", "DEMO-4", "capture.bin"});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, fmt::format("Saved capture.bin ({} bytes) to capture.bin.\n", capture.size()));
    EXPECT_TRUE(read_file(work / "capture.bin") == capture);
    // Only capture.bin is left in work, so no temporary file remains after a successful download.
    EXPECT_EQ(entries(work), (std::vector<std::string>{"capture.bin"}));

    // sub does not exist yet, so sub/../n.txt leads through a missing directory.
    const RunResult out = tolv({"issue", "attachment", "get", "DEMO-4", "notes.txt", "--output", "sub/../n.txt"});
#ifdef _WIN32
    // Windows takes ".." off a path by its text before it looks at the disk: the missing
    // directory is no obstacle there.
    EXPECT_EQ(out.status, 0) << describe(out);
    // Removed so the entries check under the size limit below sees the same names on every
    // platform.
    fs::remove(work / "n.txt");
#else
    EXPECT_EQ(out.status, 1) << "a missing directory in --output";
    EXPECT_TRUE(out.err.starts_with("Error: write sub/../n.txt\n")) << out.err;
#endif
    // Once sub exists, sub/../n.txt resolves to work/n.txt, and the message repeats the path as
    // the user typed it.
    fs::create_directories(work / "sub");
    const RunResult ok = tolv({"issue", "attachment", "get", "DEMO-4", "notes.txt", "--output", "sub/../n.txt"});
    ASSERT_EQ(ok.status, 0) << describe(ok);
    EXPECT_EQ(ok.out, "Saved notes.txt (11 bytes) to sub/../n.txt.\n");
    EXPECT_EQ(read_file(work / "n.txt"), "first line\n");

    // A write that fails half-way (the file-size limit; Windows has none) leaves the old file as
    // it was.
    if (tolv::testing::kFileSizeLimits) {
        // A 1 MiB file-size limit is smaller than the 20 MiB download, so the write fails part of
        // the way through. The old content survives, and the entries list shows that no partial or
        // temporary file was left.
        write_file(work / "capture.bin", "old content");
        RunOptions limited;
        limited.file_size_limit = 1024 * 1024;
        const RunResult cut = tolv({"issue", "attachment", "get", "DEMO-4", "capture.bin"}, limited);
        EXPECT_EQ(cut.status, 1) << describe(cut);
        EXPECT_TRUE(cut.err.starts_with("Error: write capture.bin\n\nCaused by:\n    File too large")) << cut.err;
        EXPECT_EQ(read_file(work / "capture.bin"), "old content");
        EXPECT_EQ(entries(work), (std::vector<std::string>{"capture.bin", "n.txt", "sub"}));
    }

    // Names are matched case-sensitively: NOTES.txt finds no attachment, and the message names the
    // issue.
    const RunResult wrong_case = tolv({"issue", "attachment", "get", "DEMO-4", "NOTES.txt"});
    EXPECT_EQ(wrong_case.status, 1);
    EXPECT_EQ(wrong_case.err, "Error: no attachment named `NOTES.txt` on DEMO-4\n");
}

// The file of the server's name in the current directory is the one a dry run must not replace.
TEST_F(AttachmentE2e, GetDryRunLeavesTheFileOfTheSameName) {
    write_file(work / "capture.bin", "old content");
    // The dry run lists DEMO-4's attachments once to find capture.bin and its size (4096 bytes,
    // shown as 4.00 KB). It fetches no file and leaves the old content untouched.
    const RunResult r = tolv({"--dry-run", "--quiet", "issue", "attachment", "get", "DEMO-4", "capture.bin"});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "DRY-RUN: would save capture.bin (4.00 KB) to capture.bin\n");
    EXPECT_EQ(read_file(work / "capture.bin"), "old content");
    EXPECT_EQ(entries(work), (std::vector<std::string>{"capture.bin"}));
    EXPECT_EQ(server->requests_for("/api/issues/DEMO-4/attachments").size(), 1u);
    EXPECT_EQ(file_requests(), 0u);
}

TEST_F(AttachmentE2e, ServerNamesThatAreNotOneFileNameAreRefused) {
    // The file x sits one level above work, where "../x" would land; the check after the loop
    // shows it was never written.
    write_file(sandbox.dir() / "x", "outside");
    fs::create_directories(work / "dl");
    // Each name would leave the current directory, name a directory or nothing, or carry control
    // characters into a file name.
    for (const std::string name : {"../x", "a/b", "..", "", "/etc/x", "a\\b", ".", "esc\x1b[2J", "new\nline", "tab\tname",
                                   "del\x7f", "c1\xc2\x9b" "31m"}) {
        // notes.txt is renamed to the bad name, and the command asks for it by that name. The name
        // is put back at the end of the round.
        set_attachment("notes.txt", "name", name);
        server->clear_requests();
        // Saved into a directory, the name from the server is the file name as well.
        for (const std::vector<std::string>& output : {std::vector<std::string>{}, std::vector<std::string>{"--output", "dl"}}) {
            // The same refusal is expected without --output and with a directory as --output. In
            // both cases the server's name would become the file name.
            std::vector<std::string> args{"issue", "attachment", "get", "DEMO-4", name};
            args.insert(args.end(), output.begin(), output.end());
            const RunResult r = tolv(args);
            EXPECT_EQ(r.status, 1) << name;
            // The name is echoed through visible(), so control characters in it are not printed
            // raw.
            EXPECT_EQ(r.err, fmt::format("Error: refusing to use '{}' from the server as a file name; pass --output <path>\n",
                                         tolv::presentation::visible(name)));
        }
        // Nothing was created in work or in dl, and no download was requested.
        EXPECT_EQ(entries(work), std::vector<std::string>{"dl"}) << name;
        EXPECT_TRUE(fs::is_empty(work / "dl")) << name;
        EXPECT_EQ(file_requests(), 0u) << name;
        set_attachment(name, "name", "notes.txt");
    }
    EXPECT_EQ(read_file(sandbox.dir() / "x"), "outside");
    // With --output the user's own path is used as typed.
    set_attachment("notes.txt", "name", "../x");
#ifdef _WIN32
    // With --output the server's name serves only to find the attachment. The target path is the
    // user's and is used as typed.
    const std::string target = "mine.txt";  // Windows has no /dev/stdout
#else
    const std::string target = "/dev/stdout";
#endif
    const RunResult r = tolv({"issue", "attachment", "get", "DEMO-4", "../x", "--output", target});
    ASSERT_EQ(r.status, 0) << describe(r);
    const std::string saved = "Saved ../x (11 bytes) to " + target + ".\n";
    // Written to /dev/stdout, the file's content comes out on standard output before the Saved
    // line.
    if (target == "/dev/stdout") {
        EXPECT_EQ(r.out, "first line\n" + saved);
    } else {
        EXPECT_EQ(r.out, saved);
        EXPECT_EQ(read_file(work / target), "first line\n");
    }
}

// Windows opens a long file by its short 8.3 alias as well: an attachment named like the alias
// of a file in the directory would replace that file's content.
TEST_F(AttachmentE2e, AServerNameThatIsTheShortAliasOfAFileIsRefused) {
#ifndef _WIN32
    GTEST_SKIP() << "only Windows gives files short aliases; the table of server file names covers the rule here";
#else
    const fs::path dl = work / "dl";
    const fs::path long_file = dl / "Important document.txt";
    write_file(long_file, "original");
    // The alias is the one this volume gave, not a guess: Windows numbers it, Wine hashes it.
    std::wstring alias(::GetShortPathNameW(long_file.c_str(), nullptr, 0), L'\0');
    ASSERT_FALSE(alias.empty()) << "GetShortPathNameW failed: " << ::GetLastError();
    alias.resize(::GetShortPathNameW(long_file.c_str(), alias.data(), static_cast<DWORD>(alias.size())));
    const std::string short_name = youtrack_client::win32::to_utf8(fs::path(alias).filename().wstring());
    // A volume that makes no 8.3 names returns the long name itself, and then there is no alias to
    // test.
    if (short_name == long_file.filename().string()) GTEST_SKIP() << "this volume gives files no short aliases";
    // notes.txt is renamed to the alias, so downloading it by that name would write to the long
    // file.
    set_attachment("notes.txt", "name", short_name);
    const struct {
        fs::path cwd;
        std::vector<std::string> extra;
    } cases[] = {{dl, {}}, {work, {"--output", "dl"}}};
    // The alias is tried from inside dl, and from work with --output dl. Each attempt must be
    // refused with the usual message.
    for (const auto& c : cases) {
        std::vector<std::string> args{"issue", "attachment", "get", "DEMO-4", short_name};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult r = tolv(args, {.cwd = c.cwd});
        EXPECT_EQ(r.status, 1) << short_name << "\n" << describe(r);
        EXPECT_EQ(r.err, "Error: refusing to use '" + short_name + "' from the server as a file name; pass --output <path>\n");
    }
    // The long file keeps its content, dl gains no entry, and no download is made.
    EXPECT_EQ(read_file(long_file), "original");
    EXPECT_EQ(entries(dl), std::vector<std::string>{"Important document.txt"});
    EXPECT_EQ(file_requests(), 0u);
#endif
}

// The directory is named three ways: relative, with a trailing slash, and absolute. Each time the
// saved path is the directory joined with notes.txt, the existing notes.txt is replaced, and dl
// holds no other entry.
TEST_F(AttachmentE2e, OutputDirectoryTakesTheAttachmentsName) {
    fs::create_directories(work / "dl");
    write_file(work / "dl" / "notes.txt", "old");
    for (const std::string& dir : std::vector<std::string>{"dl", "dl/", (work / "dl").string()}) {
        const RunResult r = tolv({"issue", "attachment", "get", "DEMO-4", "notes.txt", "--output", dir});
        ASSERT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(r.out, fmt::format("Saved notes.txt (11 bytes) to {}.\n", (fs::path(dir) / "notes.txt").string()));
        EXPECT_EQ(read_file(work / "dl" / "notes.txt"), "first line\n");
        EXPECT_EQ(entries(work / "dl"), std::vector<std::string>{"notes.txt"});
    }
    // A directory link named by the user is the user's choice and is followed.
    if (!tolv::testing::can_make_symlinks()) return;
    // The link has the relative target "dl", and report.pdf must appear in dl itself.
    fs::create_directory_symlink("dl", work / "via");
    ASSERT_EQ(tolv({"issue", "attachment", "get", "DEMO-4", "report.pdf", "--output", "via"}).status, 0);
    EXPECT_EQ(entries(work / "dl"), (std::vector<std::string>{"notes.txt", "report.pdf"}));
}

// A link planted where the server's name lands is replaced like a file; what it points to,
// outside the directory, is never written.
TEST_F(AttachmentE2e, LinkAtTheServersNameIsReplacedNotFollowed) {
    if (!tolv::testing::can_make_symlinks()) GTEST_SKIP() << "this system does not let the test make symbolic links";
    // outside.txt lies in the sandbox, beside work, so a followed link would write outside the
    // directory the file was meant for.
    const fs::path outside = sandbox.dir() / "outside.txt";
    fs::create_directories(work / "dl");
    const struct {
        const char* what;
        fs::path link;                   // where the link is planted
        std::vector<std::string> extra;  // arguments after the name
        bool target_exists;
    } cases[] = {
        {"in the current directory", work / "notes.txt", {}, true},
        {"a dangling link", work / "notes.txt", {}, false},
        {"in the --output directory", work / "dl" / "notes.txt", {"--output", "dl"}, true},
    };
    for (const auto& c : cases) {
        // Each case starts with outside.txt absent and creates it only when the link should point
        // at an existing file.
        fs::remove(outside);
        if (c.target_exists) write_file(outside, "outside");
        fs::create_symlink(outside, c.link);
        std::vector<std::string> args{"issue", "attachment", "get", "DEMO-4", "notes.txt"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult r = tolv(args);
        ASSERT_EQ(r.status, 0) << c.what << "\n" << describe(r);
        // The link is gone and a regular file with the attachment stands in its place. outside.txt
        // keeps its content, or stays absent for the dangling link.
        EXPECT_FALSE(fs::is_symlink(c.link)) << c.what;
        EXPECT_EQ(read_file(c.link), "first line\n") << c.what;
        EXPECT_EQ(fs::exists(outside), c.target_exists) << c.what;
        if (c.target_exists) {
            EXPECT_EQ(read_file(outside), "outside") << c.what;
        }
        // Removed so the next case can plant its link at the same place.
        fs::remove(c.link);
    }
    // A link the user names with --output is the user's own path and is written through.
    write_file(outside, "outside");
    // The link the user names with --output is followed: the attachment is written into
    // outside.txt, and the link itself stays.
    fs::create_symlink(outside, work / "mine.txt");
    ASSERT_EQ(tolv({"issue", "attachment", "get", "DEMO-4", "notes.txt", "--output", "mine.txt"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(work / "mine.txt"));
    EXPECT_EQ(read_file(outside), "first line\n");
}

TEST_F(AttachmentE2e, AbsoluteUrlOnAnotherOriginGoesWithoutTheToken) {
    // The RawServer answers every request with this one response and records each request head.
    fake_youtrack::RawServer files(fake_youtrack::raw_response({"Content-Type: application/pdf"}, "%PDF-1.4 signed"));
    // The listed URL points to another origin and carries a query. Its size is set to 15, the
    // length of the body served.
    set_attachment("report.pdf", "url", files.base_url() + "/files/report.pdf?sign=abc&expires=1");
    set_attachment("report.pdf", "size", 15);
    const RunResult r = tolv({"issue", "attachment", "get", "DEMO-4", "report.pdf"});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(read_file(work / "report.pdf"), "%PDF-1.4 signed");
    // One request was made, and its request line keeps the path and the query. The head contains
    // neither an Authorization header nor the token anywhere.
    ASSERT_EQ(files.heads().size(), 1u);
    EXPECT_TRUE(files.heads()[0].starts_with("GET /files/report.pdf?sign=abc&expires=1 HTTP/1.1\r\n"));
    EXPECT_EQ(files.heads()[0].find("Authorization"), std::string::npos) << files.heads()[0];
    EXPECT_EQ(files.heads()[0].find(server->token()), std::string::npos);

    // The instance's own absolute URL still carries it.
    set_attachment("notes.txt", "url", server->base_url() + url_of("notes.txt"));
    // notes.txt is listed with a path, so prefixing the base URL gives an absolute URL on the
    // instance's own origin. There the token is still sent as a Bearer header.
    ASSERT_EQ(tolv({"issue", "attachment", "get", "DEMO-4", "notes.txt"}).status, 0);
    EXPECT_EQ(server->requests_for("/api/files/").back().header("Authorization"), "Bearer " + server->token());
}

TEST_F(AttachmentE2e, WebPageInPlaceOfTheFileIsRefusedAndNothingWritten) {
    write_file(work / "notes.txt", "keep me");
    const std::string url = url_of("notes.txt");
    // The fault is keyed on the path without its query string.
    const std::string path = url.substr(0, url.find('?'));
    // Content-Type is given in mixed case, Text/HTML, and is still recognised as HTML. The message
    // names the listed URL in its context line and the full URL in the cause.
    server->fault("GET", path, Fault::raw(200, {{"Content-Type", "Text/HTML; charset=utf-8"}}, "<p>sign in</p>"));
    const RunResult typed = tolv({"issue", "attachment", "get", "DEMO-4", "notes.txt"});
    EXPECT_EQ(typed.status, 1);
    EXPECT_EQ(typed.err, fmt::format("Error: download {}\n\nCaused by:\n    attachment download from {}{} returned an "
                                     "HTML page (Content-Type: Text/HTML; charset=utf-8) instead of file bytes; the YouTrack "
                                     "web UI was served rather than the file endpoint\n",
                                     url, server->base_url(), url));

    // This response has no Content-Type. The body opens with whitespace and a DOCTYPE, and it is
    // still refused as an HTML page.
    fake_youtrack::RawServer page(fake_youtrack::raw_response({}, "\r\n  <!DOCTYPE html><html><body>login"));
    set_attachment("notes.txt", "url", page.base_url() + "/ui/notes");
    const RunResult sniffed = tolv({"issue", "attachment", "get", "DEMO-4", "notes.txt"});
    EXPECT_EQ(sniffed.status, 1);
    EXPECT_NE(sniffed.err.find("    attachment download from " + page.base_url() +
                               "/ui/notes returned an HTML page instead of file bytes;"),
              std::string::npos)
        << sniffed.err;
    // After both refusals notes.txt still says "keep me", and work holds no other file.
    EXPECT_EQ(read_file(work / "notes.txt"), "keep me");
    EXPECT_EQ(entries(work), (std::vector<std::string>{"notes.txt"}));
}

TEST_F(AttachmentE2e, AFailedWriteToADeviceNamesTheSystemError) {
    TOLV_SKIP_ON_WINDOWS("/dev/full, a device that is always full, is Linux's");
    // A write to /dev/full fails with ENOSPC. The error names the output path and the system
    // error, with its number.
    const RunResult r = tolv({"issue", "attachment", "get", "DEMO-4", "notes.txt", "--output", "/dev/full"});
    EXPECT_EQ(r.status, 1) << describe(r);
    EXPECT_EQ(r.err, "Error: write /dev/full\n\nCaused by:\n    No space left on device (os error 28)\n");
}

TEST_F(AttachmentE2e, RemoveAndItsDryRun) {
    // The attachment id is read from the server's store, not assumed by the test.
    const std::string id = server->with_store([](fake_youtrack::Store& s) {
        for (auto& issue : s.issues)
            for (auto& a : issue.data["attachments"])
                if (a["name"] == "notes.txt") return a["id"].get<std::string>();
        return std::string();
    });
    // A dry run of remove sends no request at all, not even a lookup, since the request log of
    // this fresh server is still empty afterwards.
    EXPECT_EQ(tolv({"--dry-run", "issue", "attachment", "remove", "DEMO-4", id}).out,
              fmt::format("DRY-RUN: would remove attachment {} from DEMO-4.\n", id));
    EXPECT_TRUE(server->requests().empty());
    const RunResult r = tolv({"issue", "attachment", "remove", "DEMO-4", id});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, fmt::format("Removed attachment {} from DEMO-4.\n", id));
    // The removal is sent as an HTTP DELETE.
    EXPECT_EQ(server->requests().back().method, "DELETE");
    // An unknown id gives the server's 404 body verbatim under "delete attachment 8-999". Quiet
    // mode does not hide errors.
    EXPECT_EQ(tolv({"--quiet", "issue", "attachment", "remove", "DEMO-4", "8-999"}).err,
              "Error: delete attachment 8-999\n\nCaused by:\n    HTTP 404 from " + server->base_url() +
                  "/api/issues/DEMO-4/attachments/8-999: {\"error\":\"Not Found\",\"error_description\":\"Entity with id "
                  "8-999 not found\"}\n");
    // ".." is accepted as an id and fails with status 1 under the delete context. The test checks
    // only that the error starts that way.
    const RunResult dots = tolv({"issue", "attachment", "remove", "DEMO-4", ".."});
    EXPECT_EQ(dots.status, 1);
    EXPECT_TRUE(dots.err.starts_with("Error: delete attachment ..\n")) << dots.err;
}

TEST(AttachmentFormatSize, Units) {
    using tolv::commands::issue::attachment::format_size;
    // Worked cases: 1152 is 1.125 KB, shown as 1.12, while 1408 is 1.375 KB, shown as 1.38. A
    // negative size shows as 0 B. 1048575 stays in KB as 1024.00 KB, because MB starts at 1048576.
    // A tebibyte shows as 1024.00 GB, because GB is the largest unit.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0 B"},          {1023, "1023 B"},        {1024, "1.00 KB"},         {1152, "1.12 KB"},
        {1408, "1.38 KB"},   {1536, "1.50 KB"},       {1048576, "1.00 MB"},      {5368709120, "5.00 GB"},
        {-5, "0 B"},         {1048575, "1024.00 KB"}, {1099511627776, "1024.00 GB"}};
    for (const auto& [size, text] : cases) EXPECT_EQ(format_size(size), text) << size;
}

}  // namespace
