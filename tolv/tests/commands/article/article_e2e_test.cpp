// `tolv article ...` end to end: the real binary against the loopback fake YouTrack, with the
// article files in a real temporary working directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/article/frontmatter.hpp"
#include "platform/sha256.hpp"
#include "fake_youtrack/server.hpp"
#include "presentation/table.hpp"
#include "support/portable.hpp"
#include "support/tolv_runner.hpp"
#include "youtrack_client/output.hpp"

namespace {

namespace fs = std::filesystem;
namespace fm = tolv::commands::article::frontmatter;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fault;
using fake_youtrack::Fixture;
using fake_youtrack::RecordedRequest;
using json = nlohmann::ordered_json;
using tolv::testing::describe;
using tolv::testing::read_file;
using tolv::testing::RunOptions;
using tolv::testing::RunResult;
using tolv::testing::Sandbox;
using tolv::testing::write_file;
using ::testing::HasSubstr;

// The base update time in milliseconds. DEMO-A-2 and OPS-A-1 sit at +1 and +2, creation times lie
// below it, and the stale tests move it by 60000 and 120000.
constexpr std::int64_t kUpdated = 1700000000000;
// The query every single-article GET and POST carries. The tests compare whole request targets, so
// this must follow the client's own field list; the list command asks for a shorter one.
const std::string kFields =
    "?fields=id,idReadable,summary,content,updated,created,hasChildren,parentArticle(id,idReadable,summary),"
    "project(id,shortName,name),tags(id,name),visibility,reporter(login,fullName)";

std::vector<std::string> lines_of(int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
}

// Each line gets a "\n" after it, so the text always ends in a newline.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// DEMO-A-1 (id 186-0) with two tags; DEMO-A-2 (186-1), a child of it with 25 lines;
// OPS-A-1 (186-2).
Fixture knowledge_base() {
    // add takes tags as names, and project and parent as readable ids; the fake store turns them
    // into records.
    Fixture f;
    f.project("DEMO", "Demo Project").project("OPS", "Operations");
    f.add("articles", {{"idReadable", "DEMO-A-1"}, {"project", "DEMO"}, {"summary", "Getting started"},
                       {"content", "# Getting started\n\nInstall it.\n"}, {"tags", json::array({"guide", "intro"})},
                       {"created", kUpdated - 5000}, {"updated", kUpdated}});
    f.add("articles", {{"idReadable", "DEMO-A-2"}, {"project", "DEMO"}, {"summary", "Release: checklist"},
                       {"content", joined(lines_of(25))}, {"parent", "DEMO-A-1"}, {"created", kUpdated - 1000},
                       {"updated", kUpdated + 1}});
    // OPS-A-1 starts with empty content, no creation time and no tags; the tests reshape it
    // through set_article.
    f.add("articles", {{"idReadable", "OPS-A-1"}, {"project", "OPS"}, {"summary", "On call"}, {"content", ""},
                       {"updated", kUpdated + 2}});
    return f;
}

// The digest as the file shows it: plain when it begins with a letter, quoted with a digit.
std::string yaml_digest(const std::string& content) {
    // The digest's first character is a hex digit or a lower-case letter a–f. Only the letters
    // compare at or above 'a', so a digest led by a digit is wrapped in single quotes, as the file
    // writer puts it.
    const std::string d = tolv::platform::sha256_hex(content);
    return d[0] >= 'a' ? d : "'" + d + "'";
}

// Every test gets its own server and a sandbox whose instance "main" points at it, plus an empty
// "work" directory that the binary runs in.
class ArticleE2E : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<FakeYouTrack>(knowledge_base());
        sandbox.add_instance("main", server->base_url(), server->token());
        fs::create_directory(work());
    }

    fs::path work() const { return sandbox.dir() / "work"; }
    fs::path file(const std::string& name) const { return work() / name; }

    // Runs the real binary in the work directory. It can feed standard input, and it can impose a
    // size limit on files, which the tests use to make a rewrite fail.
    RunResult tolv(std::vector<std::string> args, std::string input = {}, std::optional<std::uint64_t> size_limit = {}) {
        RunOptions options;
        options.cwd = work();
        options.input = std::move(input);
        options.file_size_limit = size_limit;
        return sandbox.tolv(std::move(args), options);
    }

    std::vector<std::string> work_files() const { return tolv::testing::entries(work()); }

    // One "METHOD target" string per recorded request; the target includes the query string.
    std::vector<std::string> methods_and_targets() const {
        std::vector<std::string> out;
        for (const auto& r : server->requests()) out.push_back(r.method + " " + r.target);
        return out;
    }

    // Any request other than a GET counts as a change made on the server.
    bool any_mutation() const {
        for (const auto& r : server->requests()) {
            if (r.method != "GET") return true;
        }
        return false;
    }

    // Edits the fake store directly, which records no request. The ASSERT inside the lambda can
    // only end the lambda, not the test.
    void set_article(const std::string& readable, const std::string& key, json value) {
        server->with_store([&](fake_youtrack::Store& s) {
            auto found = s.find_article(readable);
            ASSERT_TRUE(found) << readable;
            s.articles[*found][key] = value;
        });
    }

    // The exact bytes of DEMO-A-1.md after a pull: front matter fields in a fixed order, the id
    // quoted, an empty parent written as '', tags as a block list, the digest of the body, the
    // closing fence, one blank line, then the body.
    std::string pulled_demo_a1() const {
        return "---\n"
               "id: '186-0'\n"
               "id_readable: DEMO-A-1\n"
               "summary: Getting started\n"
               "project: DEMO\n"
               "parent: ''\n"
               "tags:\n"
               "- guide\n"
               "- intro\n"
               "updated: 1700000000000\n"
               "content_sha256: " +
               yaml_digest("# Getting started\n\nInstall it.\n") +
               "\n"
               "---\n"
               "\n"
               "# Getting started\n"
               "\n"
               "Install it.\n";
    }

    // Members are destroyed in reverse order, so the server is destroyed before the sandbox.
    Sandbox sandbox;
    std::unique_ptr<FakeYouTrack> server;
};

// What a push says when the service's article changed after the pull (one minute later).
const std::string kStaleAfterPull =
    "Error: remote article 186-0 was updated after local snapshot (remote: 1700000060000, local: "
    "1700000000000); pass --ignore-stale to push anyway\n";

// Each form of the list command must send exactly one GET, whose tail is given per case. Without
// --top the list is paged with $top=100&$skip=0; "--top 0" sends only $top=0. A query that is
// empty is left out. A query of only spaces is sent as is, but is dropped when --project is given.
// Otherwise "--project DEMO -q ' install '" becomes "project: {DEMO}" plus one space plus the
// query unchanged.
TEST_F(ArticleE2E, ListQueryTable) {
    const std::string base = "GET /api/articles?fields=id,idReadable,summary,updated,parentArticle(id,idReadable,"
                             "summary),project(id,shortName,name)";
    // Without --top the whole list is read page by page (one short page here).
    struct Case {
        std::vector<std::string> args;
        std::string tail;
    };
    const std::vector<Case> cases = {
        {{}, "&$top=100&$skip=0"},
        {{"--query", ""}, "&$top=100&$skip=0"},
        {{"-q", "  "}, "&query=%20%20&$top=100&$skip=0"},
        {{"-q", "install"}, "&query=install&$top=100&$skip=0"},
        {{"--project", "DEMO"}, "&query=project%3A%20%7BDEMO%7D&$top=100&$skip=0"},
        {{"--project", "DEMO", "-q", "   "}, "&query=project%3A%20%7BDEMO%7D&$top=100&$skip=0"},
        {{"--project", "DEMO", "-q", " install "}, "&query=project%3A%20%7BDEMO%7D%20%20install%20&$top=100&$skip=0"},
        {{"--project", "Demo Project", "-q", "x"}, "&query=project%3A%20%7BDemo%20Project%7D%20x&$top=100&$skip=0"},
        {{"--top", "0"}, "&$top=0"},
        {{"--project", "OPS", "--top", "7", "--json"}, "&query=project%3A%20%7BOPS%7D&$top=7"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the comparison sees exactly that case's requests.
        server->clear_requests();
        std::vector<std::string> args{"article", "list"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = tolv(args);
        EXPECT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(methods_and_targets(), std::vector<std::string>{base + c.tail});
    }
}

// The table has empty cells for a missing project or parent. An article with an empty readable id
// is listed by its internal id, 186-2.
TEST_F(ArticleE2E, ListTableJsonAndEmpty) {
    set_article("OPS-A-1", "project", nullptr);
    set_article("OPS-A-1", "idReadable", "");  // shown by its internal id
    tolv::presentation::Table table({"ID", "SUMMARY", "PROJECT", "PARENT", "UPDATED"});
    table.add_row({"DEMO-A-1", "Getting started", "DEMO", "", youtrack_client::output::format_millis(kUpdated)});
    table.add_row({"DEMO-A-2", "Release: checklist", "DEMO", "DEMO-A-1", youtrack_client::output::format_millis(kUpdated + 1)});
    table.add_row({"186-2", "On call", "", "", youtrack_client::output::format_millis(kUpdated + 2)});
    // Listing changes nothing, so --quiet and --dry-run print the same table.
    for (const auto& extra : std::vector<std::vector<std::string>>{{}, {"--quiet"}, {"--dry-run"}}) {
        std::vector<std::string> args{"article", "list"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto r = tolv(args);
        EXPECT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(r.out, table.render() + "\n");
    }

    // The list's JSON records keep the full record shape. Fields the list query does not fetch
    // read as defaults: empty content, created 0, no tags, although DEMO-A-1 has two tags in the
    // store.
    auto r = tolv({"article", "list", "--project", "DEMO", "--top", "1", "--json"});
    json listed = json::parse(r.out);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], json::parse(R"({"id":"186-0","idReadable":"DEMO-A-1","summary":"Getting started","content":"",
        "updated":1700000000000,"created":0,"hasChildren":false,"parentArticle":null,
        "project":{"id":"0-0","shortName":"DEMO","name":"Demo Project"},"tags":[],"visibility":null,"reporter":null})"));
    // A pretty-printed array that ends with a newline.
    EXPECT_TRUE(r.out.ends_with("}\n]\n"));

    // The "No articles." line and the empty array are printed even under --quiet or --dry-run.
    for (const auto& quiet : {"--quiet", "--dry-run"}) {
        r = tolv({"article", "list", "-q", "nothing-matches", quiet});
        EXPECT_EQ(r.out, "No articles.\n");
        r = tolv({"article", "list", "-q", "nothing-matches", "--json", quiet});
        EXPECT_EQ(r.out, "[]\n");
    }

    // A failed list ends with status 1 and the context line, then "Caused by:" with the HTTP
    // status indented below it.
    server->fault("GET", "/api/articles", Fault::status_code(403));
    r = tolv({"article", "list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, ::testing::StartsWith("Error: list articles\n\nCaused by:\n    HTTP 403 from "));
}

// inspect prints a header line, a block of fields, and a preview of at most 20 content lines, each
// indented by two spaces.
TEST_F(ArticleE2E, InspectViewPreviewAndJson) {
    set_article("DEMO-A-2", "tags", json::array({{{"id", "6-1"}, {"name", "ops"}}, {{"id", "6-2"}, {"name", "release"}}}));
    auto r = tolv({"article", "inspect", "DEMO-A-2"});
    ASSERT_EQ(r.status, 0) << describe(r);
    auto lines = lines_of(20);
    std::string expected = "DEMO-A-2: Release: checklist\n"
                           "\n"
                           "Fields:\n"
                           "  Project:     Demo Project (DEMO)\n"
                           "  Parent:      DEMO-A-1 (Getting started)\n"
                           "  Updated:     " + youtrack_client::output::format_millis(kUpdated + 1) + "\n"
                           "  Created:     " + youtrack_client::output::format_millis(kUpdated - 1000) + "\n"
                           "  Tags:        ops, release\n"
                           "  Internal ID: 186-1\n"
                           "\n"
                           "Content:\n";
    std::string preview;
    for (const auto& l : lines) preview += "  " + l + "\n";
    // 5 is the 25 lines of DEMO-A-2 less the 20 shown.
    EXPECT_EQ(r.out, expected + preview + "  ... (5 more lines, pass --full or `tolv article pull` to read the rest)\n");

    // --full shows every line; -q does not shorten what inspect prints.
    r = tolv({"article", "inspect", "DEMO-A-2", "--full", "-q"});
    std::string all;
    for (const auto& l : lines_of(25)) all += "  " + l + "\n";
    EXPECT_EQ(r.out, expected + all);

    // Exactly 20 lines, CRLF ends, an empty article, no project, parent or tags.
    set_article("OPS-A-1", "content", joined(lines_of(19)) + "last\r\n");
    r = tolv({"article", "inspect", "OPS-A-1"});
    EXPECT_THAT(r.out, HasSubstr("  line 19\n  last\n"));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("more lines")));
    set_article("OPS-A-1", "content", "");
    set_article("OPS-A-1", "project", nullptr);
    r = tolv({"article", "inspect", "OPS-A-1"});
    // A missing project, parent or tags each reads N/A.
    EXPECT_THAT(r.out, HasSubstr("  Project:     N/A\n  Parent:      N/A\n"));
    EXPECT_THAT(r.out, HasSubstr("  Tags:        N/A\n"));
    // Empty content reads "(empty)", while content of a single newline shows one empty indented
    // line.
    EXPECT_TRUE(r.out.ends_with("Content:\n  (empty)\n")) << r.out;
    set_article("OPS-A-1", "content", "\n");
    EXPECT_TRUE(tolv({"article", "inspect", "OPS-A-1"}).out.ends_with("Content:\n  \n"));
    // Control characters from the service are shown, not obeyed.
    set_article("OPS-A-1", "summary", "Evil\x1b[2J\x07");
    EXPECT_THAT(tolv({"article", "inspect", "OPS-A-1"}).out, ::testing::StartsWith("OPS-A-1: Evil^[[2J^G\n"));

    r = tolv({"article", "inspect", "DEMO-A-1", "--json"});
    json record = json::parse(r.out);
    EXPECT_EQ(record["content"], "# Getting started\n\nInstall it.\n");
    ASSERT_EQ(record["tags"].size(), 2u);
    EXPECT_EQ(record["tags"][1]["name"], "intro");
    // Each tag in the JSON record carries only its id and name. Visibility and reporter are
    // whatever the fake store gives the article.
    EXPECT_EQ(record["tags"][1].size(), 2u);  // id and name
    EXPECT_EQ(record["visibility"], json::parse(R"({"$type":"UnlimitedVisibility"})"));
    EXPECT_EQ(record["parentArticle"], nullptr);
    EXPECT_EQ(record["reporter"]["login"], "me");

    // An unknown article ends with status 1 and names the step and the article.
    r = tolv({"article", "inspect", "NOPE-1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, ::testing::StartsWith("Error: inspect article NOPE-1\n\nCaused by:\n    HTTP 404 from "));
}

// A pull writes the file under the readable id plus ".md". A push of the unchanged file then sends
// only the stale-check GET and writes nothing.
TEST_F(ArticleE2E, PullThenPushUnchangedSendsOnlyTheStaleCheck) {
    auto r = tolv({"article", "pull", "DEMO-A-1"});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "Pulled article DEMO-A-1 to DEMO-A-1.md\n");
    EXPECT_EQ(read_file(file("DEMO-A-1.md")), pulled_demo_a1());
    EXPECT_EQ(work_files(), std::vector<std::string>{"DEMO-A-1.md"});

    server->clear_requests();
    r = tolv({"article", "push", "DEMO-A-1.md"});
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "No changes to push for 186-0 (DEMO-A-1.md).\n");
    EXPECT_EQ(methods_and_targets(), std::vector<std::string>{"GET /api/articles/186-0" + kFields});
    EXPECT_EQ(read_file(file("DEMO-A-1.md")), pulled_demo_a1());
    // --json with --quiet prints nothing at all when there is nothing to push.
    EXPECT_EQ(tolv({"article", "push", "DEMO-A-1.md", "--json", "--quiet"}).out, "");

    // Only the title edited: the update carries it with the unchanged body.
    std::string text = pulled_demo_a1();
    // 24 is the length of "summary: Getting started". The new title is quoted because it holds ":
    // ".
    text.replace(text.find("summary: Getting started"), 24, "summary: 'Start: here'");
    write_file(file("DEMO-A-1.md"), text);
    // Mode 0640 is set so the check below can show that the rewrite keeps the file's mode.
    fs::permissions(file("DEMO-A-1.md"), fs::perms(0640));
    server->clear_requests();
    r = tolv({"article", "push", "DEMO-A-1.md"});
    ASSERT_EQ(r.status, 0) << describe(r);
    // 31 bytes is the body alone: "# Getting started\n" (18), "\n" (1), "Install it.\n" (12). The
    // front matter is not counted.
    EXPECT_EQ(r.out, "Pushed DEMO-A-1.md (31 bytes) to DEMO-A-1.\n");
    auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, "/api/articles/186-0" + kFields);
    // The update carries only summary and content, the body unchanged.
    EXPECT_EQ(requests[1].body, R"({"summary":"Start: here","content":"# Getting started\n\nInstall it.\n"})");
    // The front matter now holds the service's new update time; the body and mode are as they were.
    const std::int64_t new_updated = server->with_store(
        [](fake_youtrack::Store& s) { return s.articles[*s.find_article("DEMO-A-1")]["updated"].get<std::int64_t>(); });
    EXPECT_GT(new_updated, kUpdated);
    std::string expected = pulled_demo_a1();
    expected.replace(expected.find("summary: Getting started"), 24, "summary: 'Start: here'");
    // 22 is the length of "updated: 1700000000000".
    expected.replace(expected.find("updated: 1700000000000"), 22, "updated: " + std::to_string(new_updated));
    EXPECT_EQ(read_file(file("DEMO-A-1.md")), expected);
    // kFileModes is false where the platform has no Unix file modes, and the mode check is skipped
    // there.
    if (tolv::testing::kFileModes) {
        EXPECT_EQ(tolv::testing::mode_of(file("DEMO-A-1.md")), 0640u);
    }
    EXPECT_EQ(work_files(), std::vector<std::string>{"DEMO-A-1.md"});
    // A second push finds nothing to do, which shows that the rewrite stored both the new update
    // time and the new digest.
    EXPECT_EQ(tolv({"article", "push", "DEMO-A-1.md"}).out, "No changes to push for 186-0 (DEMO-A-1.md).\n");

    // A body edit, reported as JSON.
    write_file(file("DEMO-A-1.md"), expected + "More.\n");
    // updated is set by the server, so the expected JSON copies it from the report and then checks
    // that it moved past the last push.
    r = tolv({"article", "push", "DEMO-A-1.md", "--json"});
    ASSERT_EQ(r.status, 0) << describe(r);
    json report = json::parse(r.out);
    EXPECT_EQ(report.dump(), json({{"action", "article_push"}, {"id", "186-0"}, {"id_readable", "DEMO-A-1"},
                                   {"summary", "Start: here"}, {"updated", report["updated"]}, {"file", "DEMO-A-1.md"},
                                   {"ok", true}})
                                 .dump());
    EXPECT_GT(report["updated"].get<std::int64_t>(), new_updated);
    auto back = fm::read(read_file(file("DEMO-A-1.md")));
    EXPECT_EQ(back.body, "# Getting started\n\nInstall it.\nMore.\n");
    // The digest in the front matter is the sha256 of the new body.
    EXPECT_EQ(back.frontmatter.content_sha256, tolv::platform::sha256_hex(back.body));
}

// Awkward titles and bodies survive pull, an unchanged push and a pull over the file.
TEST_F(ArticleE2E, AwkwardArticlesRoundTripThroughTheirFiles) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"it's \"quoted\"", "plain\n"},
        {"Key: value # not a comment", "no final newline"},
        {"- leading dash", "---\nid: x\n---\n\nA body that starts with front matter.\n"},
        {"#hash", "Windows\r\nline ends\r\n"},
        {"Ünïcode 日本語 ✓", "\n\nleading blank lines"},
        {"", "trailing blank lines\n\n\n"},
        {"yes", "---"},
        {"multi\nline\n\n", "tab\there"},
        {" padded ", "\r\n"},
    };
    int n = 0;
    for (const auto& [title, body] : cases) {
        set_article("OPS-A-1", "summary", title);
        set_article("OPS-A-1", "content", body);
        set_article("OPS-A-1", "updated", kUpdated + 100 + n);
        // n grows after use, so the files are case0.md, case1.md, and so on.
        const std::string name = "case" + std::to_string(n++) + ".md";
        auto r = tolv({"article", "pull", "OPS-A-1", "--out", name});
        ASSERT_EQ(r.status, 0) << describe(r);
        const std::string pulled = read_file(file(name));
        auto back = fm::read(pulled);
        EXPECT_EQ(back.frontmatter.summary, title);
        EXPECT_EQ(back.body, body);
        server->clear_requests();
        r = tolv({"article", "push", name});
        EXPECT_EQ(r.out, "No changes to push for 186-2 (" + name + ").\n") << describe(r) << pulled;
        EXPECT_FALSE(any_mutation());
        r = tolv({"article", "pull", "OPS-A-1", "--out", name, "--overwrite"});
        EXPECT_EQ(read_file(file(name)), pulled);
    }
}

TEST_F(ArticleE2E, StaleFileIsRefused) {
    ASSERT_EQ(tolv({"article", "pull", "DEMO-A-1"}).status, 0);
    // Someone edits the article on the service after the pull.
    set_article("DEMO-A-1", "updated", kUpdated + 60000);
    const std::string edited = pulled_demo_a1() + "My edit.\n";
    write_file(file("DEMO-A-1.md"), edited);
    server->clear_requests();
    auto r = tolv({"article", "push", "DEMO-A-1.md", "--json"});
    EXPECT_EQ(r.status, 1);
    // The refusal goes to standard error even with --json, and standard output stays empty.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kStaleAfterPull);
    EXPECT_FALSE(any_mutation());
    EXPECT_EQ(read_file(file("DEMO-A-1.md")), edited);

    // Even an unchanged file is refused while the remote is newer.
    r = tolv({"article", "pull", "DEMO-A-1", "--out", "fresh.md"});
    set_article("DEMO-A-1", "updated", kUpdated + 120000);
    EXPECT_EQ(tolv({"article", "push", "fresh.md"}).status, 1);

    // --ignore-stale sends the POST, and the file is rewritten with the edited body kept.
    r = tolv({"article", "push", "DEMO-A-1.md", "--ignore-stale"});
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(server->requests().back().method, "POST");
    EXPECT_EQ(fm::read(read_file(file("DEMO-A-1.md"))).body, "# Getting started\n\nInstall it.\nMy edit.\n");
}

// A dry pull prints its plan and writes nothing. It does not even look at an existing file, so no
// "already exists" error comes.
TEST_F(ArticleE2E, DryRunWritesNothingAndSendsNothingMutating) {
    auto r = tolv({"article", "pull", "DEMO-A-1", "--dry-run"});
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "DRY-RUN: would write article DEMO-A-1 to DEMO-A-1.md\n");
    EXPECT_TRUE(work_files().empty());
    // The existing file is neither tested nor touched.
    write_file(file("DEMO-A-1.md"), "mine");
    EXPECT_EQ(tolv({"article", "pull", "DEMO-A-1", "--dry-run"}).status, 0);
    EXPECT_EQ(read_file(file("DEMO-A-1.md")), "mine");

    write_file(file("DEMO-A-1.md"), pulled_demo_a1());
    write_file(file("edited.md"), pulled_demo_a1() + "x");
    write_file(file("new.md"), "# New page\n\ntext\n");
    // The front matter gives project OPS and a parent. There is no heading, so the title comes
    // from --summary.
    write_file(file("fm.md"), "---\nproject: OPS\nparent: 186-0\n---\n\nNo heading\n");
    const auto before = work_files();
    server->clear_requests();
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"article", "create", "new.md", "--project", "DEMO", "--json"},
         "DRY-RUN: would POST /api/articles for project 'DEMO' with summary 'New page'\n"},
        {{"article", "create", "fm.md", "--summary", "Given"}, "DRY-RUN: would POST /api/articles for project 'OPS' with summary 'Given'\n"},
        {{"article", "create", "new.md", "--project", "  "}, "DRY-RUN: would POST /api/articles for project '  ' with summary 'New page'\n"},
        {{"article", "delete", "DEMO-A-1"}, "DRY-RUN: would DELETE /api/articles/DEMO-A-1\n"},
        {{"article", "delete", "a b/c", "--yes"}, "DRY-RUN: would DELETE /api/articles/a b/c\n"},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        args.push_back("--dry-run");
        // Input "y\n" is fed to every case, yet no prompt appears in any output: a dry delete does
        // not ask.
        r = tolv(args, "y\n");
        EXPECT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(r.out, c.out);
        args.push_back("--quiet");
        r = tolv(args, "y\n");
        EXPECT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(r.out, "");
    }
    // No request at all, not even the project lookup that a real create sends first.
    EXPECT_TRUE(server->requests().empty()) << methods_and_targets().front();
    EXPECT_EQ(work_files(), before);
    EXPECT_EQ(read_file(file("DEMO-A-1.md")), pulled_demo_a1());
    EXPECT_EQ(read_file(file("new.md")), "# New page\n\ntext\n");
}

// A dry push reads the remote article like the real one, so that its plan is the real run's
// decision: a new title alone is a change, and a stale file is refused.
TEST_F(ArticleE2E, DryPushDecidesAsTheRealPushWould) {
    write_file(file("DEMO-A-1.md"), pulled_demo_a1());
    std::string retitled = pulled_demo_a1();
    retitled.replace(retitled.find("summary: Getting started"), 24, "summary: Getting going");
    write_file(file("retitled.md"), retitled);
    write_file(file("edited.md"), pulled_demo_a1() + "x");
    const auto before = work_files();
    server->clear_requests();
    const struct {
        std::vector<std::string> args;
        std::string out;
        std::string quiet_out;
    } cases[] = {
        {{"DEMO-A-1.md"}, "DRY-RUN: body unchanged for 186-0 (DEMO-A-1.md); would skip POST\n", ""},
        {{"retitled.md"}, "DRY-RUN: would POST /api/articles/186-0 with updated content from retitled.md\n", ""},
        {{"edited.md"}, "DRY-RUN: would POST /api/articles/186-0 with updated content from edited.md\n", ""},
        {{"edited.md", "--json"},
         "{\n  \"action\": \"article_push\",\n  \"id\": \"186-0\",\n  \"id_readable\": \"DEMO-A-1\",\n"
         "  \"summary\": \"Getting started\",\n  \"file\": \"edited.md\",\n  \"dry_run\": true,\n  \"ok\": true\n}\n",
         "{\n  \"action\": \"article_push\",\n  \"id\": \"186-0\",\n  \"id_readable\": \"DEMO-A-1\",\n"
         "  \"summary\": \"Getting started\",\n  \"file\": \"edited.md\",\n  \"dry_run\": true,\n  \"ok\": true\n}\n"},
        {{"DEMO-A-1.md", "--json"}, "DRY-RUN: body unchanged for 186-0 (DEMO-A-1.md); would skip POST\n", ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"article", "push", "--dry-run"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = tolv(args);
        EXPECT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(r.out, c.out) << c.args[0];
        args.push_back("--quiet");
        r = tolv(args);
        EXPECT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(r.out, c.quiet_out) << c.args[0];
    }
    // The same stale refusal as the real push, with the same text.
    set_article("DEMO-A-1", "updated", kUpdated + 60000);
    auto r = tolv({"article", "push", "--dry-run", "edited.md"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kStaleAfterPull);

    EXPECT_FALSE(any_mutation());
    EXPECT_EQ(work_files(), before);
    EXPECT_EQ(read_file(file("retitled.md")), retitled);
}

// Every readable id here is refused as a default file name, in a real and in a dry run. The run
// happens two levels down, so a path escape would land in work or in the sandbox, and the checks
// below look there.
TEST_F(ArticleE2E, FileNamesFromTheServerMustBeOneComponent) {
    fs::create_directories(work() / "deep" / "er");
    // Control characters would turn a listing of the directory into something else.
    for (const std::string& readable :
         std::vector<std::string>{"../../x", "a/b", "..", "a\\b", std::string("nul\0x", 5), "esc\x1b[2J", "new\nline",
                                  "tab\tid", "del\x7f", "c1\xc2\x9b" "31m"}) {
        set_article("186-2", "idReadable", readable);
        for (const auto& extra : std::vector<std::string>{"", "--dry-run"}) {
            std::vector<std::string> args{"article", "pull", "186-2"};
            if (!extra.empty()) args.push_back(extra);
            RunOptions options;
            options.cwd = work() / "deep" / "er";
            auto r = sandbox.tolv(args, options);
            EXPECT_EQ(r.status, 1) << describe(r);
            EXPECT_THAT(r.err, HasSubstr("from the server as a file name; pass --out <path>\n"));
            EXPECT_THAT(r.err, ::testing::StartsWith("Error: refusing to use '"));
        }
    }
    set_article("186-2", "idReadable", "../../x");
    EXPECT_EQ(tolv({"article", "pull", "186-2"}).err,
              "Error: refusing to use '../../x.md' from the server as a file name; pass --out <path>\n");
    set_article("186-2", "idReadable", "A-1\x1b]0;t\x07");
    // Control characters in the refused name are shown in caret notation.
    EXPECT_EQ(tolv({"article", "pull", "186-2"}).err,
              "Error: refusing to use 'A-1^[]0;t^G.md' from the server as a file name; pass --out <path>\n");
    // No run wrote anything, at the depth it ran in or above it.
    EXPECT_TRUE(fs::is_empty(work() / "deep" / "er"));
    EXPECT_EQ(work_files(), std::vector<std::string>{"deep"});
    EXPECT_FALSE(fs::exists(sandbox.dir() / "x.md"));
    EXPECT_FALSE(fs::exists(work() / "x.md"));

    // An article without a readable id is named by its internal id; --out is the way out.
    set_article("186-2", "idReadable", "");
    // An empty readable id falls back to the internal id for both the file name and the message.
    EXPECT_EQ(tolv({"article", "pull", "186-2"}).out, "Pulled article 186-2 to 186-2.md\n");
    set_article("186-2", "idReadable", "../../x");
    // --out replaces the name from the server, so the bad id no longer matters.
    EXPECT_EQ(tolv({"article", "pull", "186-2", "--out", "mine.md"}).status, 0);
    EXPECT_EQ(work_files(), (std::vector<std::string>{"186-2.md", "deep", "mine.md"}));
}

TEST_F(ArticleE2E, PullKeepsExistingFilesUnlessOverwrite) {
    write_file(file("DEMO-A-1.md"), "my notes");
    auto r = tolv({"article", "pull", "DEMO-A-1", "--quiet"});
    EXPECT_EQ(r.status, 1);
    // The refusal is printed even with --quiet, and the notes stay as they were.
    EXPECT_EQ(r.err, "Error: DEMO-A-1.md already exists; pass --overwrite to replace it\n");
    EXPECT_EQ(read_file(file("DEMO-A-1.md")), "my notes");
    // A dangling link is not followed (where the test may make one).
    const bool links = tolv::testing::can_make_symlinks();
    if (links) {
        fs::create_symlink(sandbox.dir() / "target.md", file("link.md"));
        r = tolv({"article", "pull", "DEMO-A-1", "--out", "link.md"});
        EXPECT_EQ(r.status, 1);
        // The dangling link counts as an existing file, and its target is never created.
        EXPECT_THAT(r.err, ::testing::StartsWith("Error: write link.md\n\nCaused by:\n    File exists"));
        EXPECT_FALSE(fs::exists(sandbox.dir() / "target.md"));
    }

    r = tolv({"article", "pull", "DEMO-A-1", "--overwrite", "--quiet"});
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(file("DEMO-A-1.md")), pulled_demo_a1());

    r = tolv({"article", "pull", "DEMO-A-1", "--out", "missing/dir.md"});
    EXPECT_EQ(r.status, 1);
    // os_error_text gives the system's message for a missing path on this platform, so one check
    // serves every platform.
    EXPECT_THAT(r.err, ::testing::StartsWith("Error: write missing/dir.md\n\nCaused by:\n    " +
                                             tolv::testing::os_error_text(ENOENT, tolv::testing::windows_error::path_not_found)));
    r = tolv({"article", "pull", "NOPE-9"});
    EXPECT_THAT(r.err, ::testing::StartsWith("Error: fetch article NOPE-9\n\nCaused by:\n    HTTP 404 from "));
    // Only the files made by the test remain.
    EXPECT_EQ(work_files(), links ? (std::vector<std::string>{"DEMO-A-1.md", "link.md"}) : std::vector<std::string>{"DEMO-A-1.md"});
}

// The default file's name comes from the server: a symbolic link planted there is replaced like a
// file and never followed, with --overwrite or without. A path the user names is followed.
TEST_F(ArticleE2E, ALinkAtTheDefaultFileIsNeverFollowed) {
    if (!tolv::testing::can_make_symlinks()) GTEST_SKIP() << "making symbolic links needs a privilege here";
    const fs::path outside = sandbox.dir() / "outside.md";
    write_file(outside, "not yours");
    fs::create_symlink(outside, file("OPS-A-1.md"));
    auto r = tolv({"article", "pull", "OPS-A-1", "--overwrite"});
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "Pulled article OPS-A-1 to OPS-A-1.md\n");
    EXPECT_FALSE(fs::is_symlink(file("OPS-A-1.md")));
    EXPECT_EQ(read_file(outside), "not yours");
    EXPECT_EQ(fm::read(read_file(file("OPS-A-1.md"))).frontmatter.id_readable, "OPS-A-1");

    // Without --overwrite a dangling link there is refused, and its target never made.
    fs::create_symlink(sandbox.dir() / "planted.md", file("DEMO-A-1.md"));
    r = tolv({"article", "pull", "DEMO-A-1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, ::testing::StartsWith("Error: write DEMO-A-1.md\n\nCaused by:\n    File exists"));
    EXPECT_FALSE(fs::exists(sandbox.dir() / "planted.md"));

    // --out through a link writes the file the link names, and the link stays.
    fs::create_symlink(outside, file("mine.md"));
    r = tolv({"article", "pull", "DEMO-A-1", "--out", "mine.md", "--overwrite"});
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_TRUE(fs::is_symlink(file("mine.md")));
    EXPECT_EQ(read_file(outside), pulled_demo_a1());
    EXPECT_EQ(work_files(), (std::vector<std::string>{"DEMO-A-1.md", "OPS-A-1.md", "mine.md"}));
}

// A failing update leaves the edited file unsent and unchanged.
TEST_F(ArticleE2E, FailedPushLeavesTheFileUntouched) {
    ASSERT_EQ(tolv({"article", "pull", "DEMO-A-1"}).status, 0);
    const std::string edited = pulled_demo_a1() + "Unsent edit.\n";
    write_file(file("DEMO-A-1.md"), edited);

    server->fault("POST", "/api/articles/186-0", Fault::status_code(500));
    auto r = tolv({"article", "push", "DEMO-A-1.md"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, ::testing::StartsWith("Error: update article 186-0\n\nCaused by:\n    HTTP 500 from "));
    // The path covers both requests: one GET, then one POST.
    EXPECT_EQ(server->requests_for("/api/articles/186-0").size(), 2u);  // the GET, then one POST: no retry
    EXPECT_EQ(read_file(file("DEMO-A-1.md")), edited);

    // A status of 200 with a cut-off body makes the stale check fail before any update.
    server->fault("GET", "/api/articles/186-0", Fault::truncated(200, "{\"id\"", 400));
    r = tolv({"article", "push", "DEMO-A-1.md"});
    EXPECT_THAT(r.err, ::testing::StartsWith("Error: fetch remote article 186-0 for stale check\n\nCaused by:\n"));
    EXPECT_EQ(read_file(file("DEMO-A-1.md")), edited);

    // The update went through but the rewrite cannot: the old file stays whole, and the error says
    // that the service has the text now (with a file size limit, which Windows does not have).
    if (!tolv::testing::kFileSizeLimits) return;
    // The request and reading the file still work, but the rewritten file is longer than 64 bytes
    // and cannot be written.
    r = tolv({"article", "push", "DEMO-A-1.md"}, {}, 64);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "Error: article DEMO-A-1 now holds the text of DEMO-A-1.md, but DEMO-A-1.md could not be rewritten: File "
              "too large (os error 27); pull it with `tolv article pull DEMO-A-1` before pushing again\n");
    // The server holds the new text, while the file keeps its old front matter.
    EXPECT_EQ(server->with_store([](fake_youtrack::Store& s) {
        return s.articles[*s.find_article("DEMO-A-1")]["content"].get<std::string>();
    }), "# Getting started\n\nInstall it.\nUnsent edit.\n");
    EXPECT_EQ(read_file(file("DEMO-A-1.md")), edited);
    EXPECT_EQ(work_files(), std::vector<std::string>{"DEMO-A-1.md"});
    // ... and the next push is refused as stale, as the file still holds the old snapshot.
    EXPECT_THAT(tolv({"article", "push", "DEMO-A-1.md"}).err, HasSubstr("was updated after local snapshot"));
}

// An editor that saves while the update is on its way: the rewrite must not replace the save.
TEST_F(ArticleE2E, EditsSavedDuringAPushAreKept) {
    ASSERT_EQ(tolv({"article", "pull", "DEMO-A-1"}).status, 0);
    write_file(file("DEMO-A-1.md"), pulled_demo_a1() + "First edit.\n");
    // The save lands while the update request is at the server, before it answers.
    server->fault("POST", "/api/articles/186-0",
                  Fault::arrival([&](const RecordedRequest&) { write_file(file("DEMO-A-1.md"), "saved meanwhile"); }));
    auto r = tolv({"article", "push", "DEMO-A-1.md"});
    EXPECT_EQ(r.status, 1) << describe(r);
    EXPECT_EQ(r.err,
              "Error: article DEMO-A-1 now holds the text of DEMO-A-1.md, but DEMO-A-1.md could not be rewritten: the "
              "file changed while tolv was working on it; it was left as it is; pull it with `tolv article pull "
              "DEMO-A-1` before pushing again\n");
    // The push sees that the file changed after it read it and leaves the save in place.
    EXPECT_EQ(read_file(file("DEMO-A-1.md")), "saved meanwhile");
    EXPECT_EQ(work_files(), std::vector<std::string>{"DEMO-A-1.md"});
}

// Each file fails a different check: missing, no front matter, no id, broken YAML, invalid UTF-8,
// and a duplicate key. Only the start of each error is compared, since system or YAML detail may
// follow.
TEST_F(ArticleE2E, PushRefusesFilesItCannotUse) {
    write_file(file("plain.md"), "# No front matter\n");
    write_file(file("noid.md"), "---\nsummary: x\n---\n\nbody");
    write_file(file("badyaml.md"), "---\nid: [x\n---\n");
    write_file(file("binary.md"), "---\nid: '1'\n---\n\n\xff\xfe");
    write_file(file("twice.md"), "---\nid: a\nid: b\n---\n");
    struct Case {
        std::string file;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"missing.md", "Error: read missing.md\n\nCaused by:\n    " +
                           tolv::testing::os_error_text(ENOENT, tolv::testing::windows_error::file_not_found) + "\n"},
        {"plain.md",
         "Error: parse frontmatter in plain.md\n\nCaused by:\n    missing opening `---` frontmatter fence; file was not "
         "produced by `tolv article pull`\n"},
        {"noid.md",
         "Error: frontmatter is missing `id:`; cannot push without an article id. Use `tolv article create` for new "
         "articles.\n"},
        {"badyaml.md", "Error: parse frontmatter in badyaml.md\n\nCaused by:\n    0: parse YAML frontmatter\n"},
        {"binary.md", "Error: read binary.md\n\nCaused by:\n    stream did not contain valid UTF-8\n"},
        {"twice.md", "Error: parse frontmatter in twice.md\n\nCaused by:\n    0: parse YAML frontmatter\n    1: duplicate field `id`"},
    };
    for (const auto& c : cases) {
        auto r = tolv({"article", "push", c.file});
        EXPECT_EQ(r.status, 1) << describe(r);
        EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
    }
    // Each file is refused before any request, stale check included.
    EXPECT_TRUE(server->requests().empty());
}

// The title comes from the first heading. One lookup of the project comes first, then the POST.
// Afterwards the file gains front matter, keeps its mode, and can be pushed like a pulled file. It
// becomes DEMO-A-3 and 186-3, after the three articles of the fixture.
TEST_F(ArticleE2E, CreateFromAFileWithoutFrontMatter) {
    const std::string body = "# Release notes\n\nWhat changed.\n";
    write_file(file("notes.md"), body);
    fs::permissions(file("notes.md"), fs::perms(0600));
    auto r = tolv({"article", "create", "notes.md", "--project", "DEMO"});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "Created article DEMO-A-3: Release notes (frontmatter written back to notes.md)\n");
    auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_THAT(requests[0].target, ::testing::StartsWith("/api/admin/projects?"));
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, "/api/articles" + kFields);
    // The project is sent by its internal id, and parentArticle is left out when there is no
    // parent.
    EXPECT_EQ(requests[1].body, R"({"project":{"id":"0-0"},"summary":"Release notes","content":"# Release notes\n\nWhat changed.\n"})");
    const std::int64_t created = server->with_store(
        [](fake_youtrack::Store& s) { return s.articles[*s.find_article("DEMO-A-3")]["updated"].get<std::int64_t>(); });
    EXPECT_EQ(read_file(file("notes.md")), "---\n"
                                           "id: '186-3'\n"
                                           "id_readable: DEMO-A-3\n"
                                           "summary: Release notes\n"
                                           "project: DEMO\n"
                                           "parent: ''\n"
                                           "tags: []\n"
                                           "updated: " + std::to_string(created) + "\n"
                                           "content_sha256: " + yaml_digest(body) + "\n"
                                           "---\n"
                                           "\n" + body);
    if (tolv::testing::kFileModes) {
        EXPECT_EQ(tolv::testing::mode_of(file("notes.md")), 0600u);
    }
    EXPECT_EQ(work_files(), std::vector<std::string>{"notes.md"});
    // The file is now an article file.
    EXPECT_EQ(tolv({"article", "push", "notes.md"}).out, "No changes to push for 186-3 (notes.md).\n");
}

// For create, the front matter's id "old" and the unknown key "author" are ignored. Its summary
// wins over the heading, and its parent is sent by internal id.
TEST_F(ArticleE2E, CreateTakesProjectParentAndTitleFromTheFrontMatter) {
    write_file(file("child.md"), "---\nid: old\nproject: DEMO\nparent: 186-0\nsummary: From the file\nauthor: x\n---\n\n# Heading\nbody\n");
    auto r = tolv({"article", "create", "child.md", "--json", "--quiet"});
    ASSERT_EQ(r.status, 0) << describe(r);
    // --quiet does not hold back the JSON report.
    EXPECT_EQ(r.out, json({{"action", "article_create"}, {"id", "186-3"}, {"id_readable", "DEMO-A-3"},
                           {"summary", "From the file"}, {"project", "DEMO"}, {"file", "child.md"}, {"ok", true}})
                             .dump(2) + "\n");
    EXPECT_EQ(server->requests().back().body,
              R"({"project":{"id":"0-0"},"summary":"From the file","content":"# Heading\nbody\n","parentArticle":{"id":"186-0"}})");
    auto back = fm::read(read_file(file("child.md")));
    EXPECT_EQ(back.frontmatter.id, "186-3");
    EXPECT_EQ(back.frontmatter.parent, "186-0");
    EXPECT_EQ(back.body, "# Heading\nbody\n");

    // Options win over the front matter; a blank --summary does not count.
    write_file(file("other.md"), "---\nproject: DEMO\nparent: 186-0\nsummary: From the file\n---\n\ntext");
    // The options replace the front matter's project and parent. A --summary of only spaces falls
    // back to the file's summary.
    r = tolv({"article", "create", "other.md", "--project", "OPS", "--parent", "186-2", "--summary", "   "});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(server->requests().back().body,
              R"({"project":{"id":"0-1"},"summary":"From the file","content":"text","parentArticle":{"id":"186-2"}})");
    // OPS-A-2, as OPS-A-1 already exists.
    EXPECT_EQ(r.out, "Created article OPS-A-2: From the file (frontmatter written back to other.md)\n");
}

// All these checks fail before the article is sent: the project first, then the title. "#not one"
// and "## nor this" are not title headings, nor is a heading after 50 other lines. A file whose
// "---" follows a blank line is refused.
TEST_F(ArticleE2E, CreateFailures) {
    write_file(file("untitled.md"), "no heading here\n#not one\n## nor this\n");
    write_file(file("late.md"), joined(lines_of(50)) + "# Too late\n");
    write_file(file("indented.md"), "\n   # Indented  \n");
    write_file(file("rule.md"), "---\nA Markdown rule, not front matter\n");
    write_file(file("blank-first.md"), "\n---\nproject: DEMO\n---\n");
    const std::string untouched = read_file(file("untitled.md"));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::string no_title =
        "Error: article summary is required: pass --summary, set `summary:` in the file's frontmatter, or start the "
        "body with a `# Heading` line\n";
    const std::vector<Case> cases = {
        {{"untitled.md"}, 1,
         "Error: project short name is required: pass --project or set `project:` in the file's frontmatter\n"},
        {{"untitled.md", "--project", "DEMO"}, 1, no_title},
        {{"late.md", "--project", "DEMO"}, 1, no_title},
        {{"untitled.md", "--project", "NOPE", "--summary", "T"}, 1,
         "Error: create article\n\nCaused by:\n    project 'NOPE' not found\n"},
        {{"untitled.md", "--project", " ", "--summary", "T"}, 1,
         "Error: create article\n\nCaused by:\n    project short name is required\n"},
        {{"rule.md", "--project", "DEMO"}, 1,
         "Error: parse frontmatter in rule.md\n\nCaused by:\n    missing closing `---` frontmatter fence\n"},
        {{"blank-first.md"}, 1,
         "Error: parse frontmatter in blank-first.md\n\nCaused by:\n    missing opening `---` frontmatter fence; file was "
         "not produced by `tolv article pull`\n"},
        {{"gone.md", "--project", "DEMO"}, 1,
         "Error: read gone.md\n\nCaused by:\n    " +
             tolv::testing::os_error_text(ENOENT, tolv::testing::windows_error::file_not_found) + "\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"article", "create"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = tolv(args);
        EXPECT_EQ(r.status, c.status) << describe(r);
        EXPECT_EQ(r.err, c.err);
    }
    // No request reached the articles endpoint, and the untitled file is unchanged.
    EXPECT_TRUE(server->requests_for("/api/articles").empty());
    EXPECT_EQ(read_file(file("untitled.md")), untouched);

    // An indented heading counts, and its title is trimmed to "Indented".
    auto r = tolv({"article", "create", "indented.md", "--project", "DEMO"});
    EXPECT_EQ(r.out, "Created article DEMO-A-3: Indented (frontmatter written back to indented.md)\n") << describe(r);

    // A creation whose rewrite fails (with a file size limit, which Windows does not have) leaves
    // the file as it was, and names the new article so that it is not created twice.
    if (!tolv::testing::kFileSizeLimits) return;
    // The size limit lets the article be created but stops the rewrite. The error names DEMO-A-4,
    // since indented.md became DEMO-A-3.
    write_file(file("big.md"), "# Big\n" + std::string(200, 'x'));
    r = tolv({"article", "create", "big.md", "--project", "DEMO"}, {}, 100);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "Error: article DEMO-A-4 was created, but big.md could not be rewritten: File too large (os error 27); "
              "pull it with `tolv article pull DEMO-A-4` instead of creating it again\n");
    EXPECT_EQ(read_file(file("big.md")), "# Big\n" + std::string(200, 'x'));
    EXPECT_TRUE(server->with_store([](fake_youtrack::Store& s) { return s.find_article("DEMO-A-4").has_value(); }));
}

// An "n", empty input, an empty line and "yess" all abort with status 0. " Yes " is accepted
// despite its spaces and capital letter. The prompt has no newline, so "Aborted." follows it on
// the same line, and --quiet does not hold back the prompt.
TEST_F(ArticleE2E, DeleteAsksFirst) {
    struct Case {
        std::vector<std::string> extra;
        std::string input;
        bool deleted;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{}, "n\n", false, "Delete article OPS-A-1? [y/N] Aborted.\n"},
        {{"--quiet"}, "", false, "Delete article OPS-A-1? [y/N] Aborted.\n"},
        {{}, "\n", false, "Delete article OPS-A-1? [y/N] Aborted.\n"},
        {{}, "yess\n", false, "Delete article OPS-A-1? [y/N] Aborted.\n"},
        {{"--quiet"}, " Yes \n", true, "Delete article OPS-A-1? [y/N] "},
    };
    for (const auto& c : cases) {
        server->clear_requests();
        std::vector<std::string> args{"article", "delete", "OPS-A-1"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto r = tolv(args, c.input);
        EXPECT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(any_mutation(), c.deleted);
    }
    // Requests are cleared for each case, so only the last, confirmed case remains: one DELETE and
    // no GET before it.
    EXPECT_EQ(methods_and_targets(), std::vector<std::string>{"DELETE /api/articles/OPS-A-1"});

    // -y skips the prompt, so the "n" on input is never read.
    auto r = tolv({"article", "delete", "DEMO-A-2", "-y"}, "n\n");
    EXPECT_EQ(r.out, "Deleted article DEMO-A-2.\n");
    r = tolv({"article", "delete", "DEMO-A-2", "-y"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, ::testing::StartsWith("Error: delete article DEMO-A-2\n\nCaused by:\n    HTTP 404 from "));
    // ".." is sent as an id, and the failure comes back from the request with the same context
    // line.
    r = tolv({"article", "delete", "..", "-y"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, ::testing::StartsWith("Error: delete article ..\n\nCaused by:\n"));
}

// With no instance configured, each command fails with the same configuration message, dry runs
// included. The error is not about reading x.md, which does not exist.
TEST_F(ArticleE2E, ConfigurationErrorsComeFirstAndUnchanged) {
    Sandbox empty;
    for (const auto& args : std::vector<std::vector<std::string>>{{"article", "list"},
                                                                  {"article", "push", "x.md", "--dry-run"},
                                                                  {"article", "create", "x.md", "--dry-run"}}) {
        RunOptions options;
        options.cwd = work();
        auto r = empty.tolv(args, options);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: no instance configured. Run `tolv auth login --base-url <url>` to create one.\n");
    }
}

}  // namespace
