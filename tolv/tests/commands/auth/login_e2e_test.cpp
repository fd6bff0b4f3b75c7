// `tolv auth login` end to end: the real binary against the loopback fake YouTrack, with a
// fresh configuration home per case.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands/auth/auth.hpp"
#include "fake_youtrack/server.hpp"
#include "support/tolv_runner.hpp"

namespace {

using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fault;
using fake_youtrack::Fixture;
using tolv::testing::describe;
using tolv::testing::mode_of;
using tolv::testing::read_file;
using tolv::testing::RunOptions;
using tolv::testing::RunResult;
using tolv::testing::Sandbox;

constexpr const char* kMePath = "/api/users/me?fields=login,fullName";

Fault json_answer(std::string body) {
    return Fault::raw(200, {{"Content-Type", "application/json"}}, std::move(body));
}

class LoginE2E : public ::testing::Test {
protected:
    void SetUp() override { server = std::make_unique<FakeYouTrack>(Fixture().me("jdoe", "John Doe")); }

    // A URL of the fake server whose host name starts with `label` (curl resolves every
    // "*.localhost" name to the loopback address itself).
    std::string named_url(const std::string& label) const {
        return "http://" + label + ".localhost:" + std::to_string(server->port());
    }
    RunResult login(const std::string& base_url, std::vector<std::string> extra = {}, RunOptions options = {}) {
        std::vector<std::string> args = {"auth", "login", "--base-url", base_url};
        args.insert(args.end(), extra.begin(), extra.end());
        if (options.input.empty()) options.input = server->token() + "\n";
        return sandbox.tolv(std::move(args), std::move(options));
    }
    // The instance file as a login writes it.
    std::string saved(const std::string& url, const std::string& extra = {}) const {
        return "url: " + url + "\ntoken: " + server->token() + "\n" + extra;
    }

    Sandbox sandbox;
    std::unique_ptr<FakeYouTrack> server;
};

TEST_F(LoginE2E, FirstLoginDerivesTheInstanceAndBecomesTheDefault) {
    const std::string url = named_url("acme");
    // Surrounding blanks and trailing slashes are not part of the base URL.
    const RunResult r = login("  " + url + "///  ", {}, {.input = "  " + server->token() + "  \n"});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "Authenticated as jdoe (John Doe) on " + url +
                         "\n"
                         "Saved credentials to instance 'acme'\n"
                         "Set default instance to 'acme'\n");
    EXPECT_EQ(r.err, "");

    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, kMePath);
    EXPECT_EQ(requests[0].header("Authorization").value_or(""), "Bearer " + server->token());
    EXPECT_EQ(requests[0].header("Accept").value_or(""), "application/json");

    EXPECT_EQ(sandbox.app_files(), (std::vector<std::string>{".tolvane.lock", "config-acme.yml", "config.yml"}));
    EXPECT_EQ(read_file(sandbox.instance_file("acme")), saved(url));
    EXPECT_EQ(read_file(sandbox.pointer_file()), "default: acme\n");
    if (tolv::testing::kFileModes) {  // Windows guards the files with access lists instead
        EXPECT_EQ(mode_of(sandbox.instance_file("acme")), 0600u);
        EXPECT_EQ(mode_of(sandbox.pointer_file()) & 0077u, 0u);
        EXPECT_EQ(mode_of(sandbox.app_dir()), 0700u);
    }

    // The stored instance serves a list straight away.
    const RunResult list = sandbox.tolv({"list"});
    EXPECT_EQ(list.status, 0) << describe(list);
    EXPECT_EQ(list.out.substr(list.out.rfind('\n', list.out.size() - 2) + 1), "0 issues\n");
}

TEST_F(LoginE2E, LaterLoginsKeepTheDefaultAndTheOtherSettings) {
    ASSERT_EQ(login(named_url("acme")).status, 0);
    // Settings that a login does not own survive a refresh of the same instance.
    sandbox.add_instance("bravo", "http://old.example", "old-token", false, "default_sprint: Sprint 7\nboard_name: Main\n");

    const RunResult r = login(named_url("bravo") + "/");
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "Authenticated as jdoe (John Doe) on " + named_url("bravo") +
                         "\n"
                         "Saved credentials to instance 'bravo'\n");
    EXPECT_EQ(read_file(sandbox.pointer_file()), "default: acme\n");
    EXPECT_EQ(read_file(sandbox.instance_file("bravo")),
              saved(named_url("bravo"), "default_sprint: Sprint 7\nboard_name: Main\n"));
    if (tolv::testing::kFileModes) {  // Windows guards the files with access lists instead
        EXPECT_EQ(mode_of(sandbox.instance_file("bravo")), 0600u);
    }

    // Logging in again to the default instance prints two lines too. This token is piped from
    // a file that a Windows editor saved: a byte-order mark and a CRLF around the same token.
    const RunResult again = login(named_url("acme"), {}, {.input = "\xEF\xBB\xBF" + server->token() + "\r\n"});
    ASSERT_EQ(again.status, 0) << describe(again);
    EXPECT_EQ(again.out.find("Set default"), std::string::npos) << again.out;
    EXPECT_EQ(server->requests().back().header("Authorization").value_or(""), "Bearer " + server->token());
    EXPECT_EQ(read_file(sandbox.instance_file("acme")), saved(named_url("acme")));
}

TEST_F(LoginE2E, ExplicitInstanceNames) {
    const std::string url = server->base_url();  // 127.0.0.1: nothing to derive from
    const std::vector<RunOptions> ways = {
        RunOptions{},                           // --instance " work "
        RunOptions{.env = {"TOLVANE_INSTANCE=\twork  "}},  // the environment
    };
    for (std::size_t i = 0; i < ways.size(); ++i) {
        Sandbox fresh;
        std::vector<std::string> args = {"auth", "login", "--base-url", url};
        if (i == 0) args.insert(args.end(), {"--instance", " work "});
        RunOptions options = ways[i];
        options.input = server->token() + "\n";
        const RunResult r = fresh.tolv(args, options);
        ASSERT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(r.out, "Authenticated as jdoe (John Doe) on " + url +
                             "\nSaved credentials to instance 'work'\nSet default instance to 'work'\n");
        EXPECT_EQ(fresh.app_files(), (std::vector<std::string>{".tolvane.lock", "config-work.yml", "config.yml"}));
        EXPECT_EQ(read_file(fresh.pointer_file()), "default: work\n");
    }
}

TEST_F(LoginE2E, ConfigFileTargetBypassesTheStore) {
    const auto file = sandbox.dir() / "custom" / "tolv.yml";
    const RunResult r = login(server->base_url(), {"--config", file.string(), "--instance", "ignored"});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "Authenticated as jdoe (John Doe) on " + server->base_url() + "\nSaved credentials to " +
                         file.string() + "\n");
    EXPECT_EQ(read_file(file), saved(server->base_url()));
    if (tolv::testing::kFileModes) {  // Windows guards the files with access lists instead
        EXPECT_EQ(mode_of(file), 0600u);
    }
    EXPECT_FALSE(std::filesystem::exists(sandbox.app_dir()));

    // An existing file keeps its other settings.
    tolv::testing::write_file(file, "url: http://old\ntoken: old\nboard_name: Ops\n");
    const RunResult again = login(server->base_url(), {"--config", file.string()});
    ASSERT_EQ(again.status, 0) << describe(again);
    EXPECT_EQ(read_file(file), saved(server->base_url(), "board_name: Ops\n"));
}

TEST_F(LoginE2E, QuietDryRunChecksTheTokenReportsAndCreatesNothing) {
    const RunResult r = login(named_url("acme"), {"--quiet", "--dry-run"});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "Authenticated as jdoe (John Doe) on " + named_url("acme") +
                         "\nDRY-RUN: would save credentials to instance 'acme' (write " +
                         sandbox.instance_file("acme").string() + ")\nDRY-RUN: would set default instance to 'acme' (write " +
                         sandbox.pointer_file().string() + ")\n");
    EXPECT_EQ(server->requests().size(), 1u);
    EXPECT_EQ(tolv::testing::tree(sandbox.dir()), (std::map<std::string, std::string>{}));
}

TEST_F(LoginE2E, DisplayNameFollowsFullName) {
    struct Case {
        std::string body;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {R"({"login":"solo"})", "solo"},
        {R"({"login":"solo","fullName":""})", "solo"},
        {R"({"login":"solo","fullName":null,"email":"x@y"})", "solo"},
        {R"({"$type":"Me","fullName":"Solo Person","login":"solo"})", "solo (Solo Person)"},
    };
    for (const auto& c : cases) {
        Sandbox fresh;
        server->fault("GET", "/api/users/me", json_answer(c.body));
        const RunResult r = fresh.tolv({"auth", "login", "--base-url", server->base_url(), "--instance", "x"},
                                       {.input = server->token() + "\n"});
        ASSERT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Authenticated as " + c.shown + " on " + server->base_url()) << c.body;
    }
}

TEST_F(LoginE2E, FailuresLeaveNothingBehind) {
    const std::string base = server->base_url();
    const std::string me_url = base + kMePath;
    const std::string token = server->token() + "\n";
    struct Case {
        const char* name;
        std::optional<Fault> fault;
        std::string input;
        std::string expected;  // the whole standard error, or its start when `prefix`
        bool prefix = false;
        std::size_t requests = 1;
    };
    const std::vector<Case> cases = {
        {"blank token", std::nullopt, " \t \n", "Error: token is empty\n", false, 0},
        {"no input at all", std::nullopt, "", "Error: read token from stdin\n\nCaused by:\n    ", true, 0},
        {"wrong token", std::nullopt, "perm:wrong\n",
         "Error: token rejected by " + base + " (HTTP 401 Unauthorized); not saved\n"},
        {"forbidden", Fault::status_code(403), token,
         "Error: token rejected by " + base + " (HTTP 403 Forbidden); not saved\n"},
        {"server error", Fault::status_code(500, "oops"), token,
         "Error: unexpected response from " + base + " (HTTP 500 Internal Server Error): oops\n"},
        {"answer without login", json_answer(R"({"fullName":"Nobody"})"), token,
         "Error: parse " + me_url + " response\n\nCaused by:\n    missing field `login`", true},
        {"answer of the wrong kind", json_answer("42"), token,
         "Error: parse " + me_url + " response\n\nCaused by:\n    invalid type: integer `42`, expected struct Me", true},
        {"answer that is not JSON", Fault::html(200), token, "Error: parse " + me_url + " response\n\nCaused by:\n    ",
         true},
    };
    for (const auto& c : cases) {
        server->clear_requests();
        if (c.fault) server->fault("GET", "/api/users/me", *c.fault);
        Sandbox fresh;
        const RunResult r = fresh.tolv({"auth", "login", "--base-url", base + "/", "--instance", "work"}, {.input = c.input});
        EXPECT_EQ(r.status, 1) << c.name << "\n" << describe(r);
        EXPECT_EQ(r.out, "") << c.name;
        if (c.prefix) {
            EXPECT_TRUE(r.err.starts_with(c.expected)) << c.name << "\n" << r.err;
        } else {
            EXPECT_EQ(r.err, c.expected) << c.name;
        }
        EXPECT_EQ(server->requests().size(), c.requests) << c.name;
        EXPECT_FALSE(std::filesystem::exists(fresh.app_dir())) << c.name;
    }
    EXPECT_TRUE(server->unused_faults().empty());
}

TEST_F(LoginE2E, UnusableBaseUrlsFailAfterThePrompt) {
    // Only blanks and slashes: the check goes to the bare path and cannot be sent.
    const RunResult empty = login("  ///  ");
    EXPECT_EQ(empty.status, 1) << describe(empty);
    EXPECT_TRUE(empty.err.starts_with(std::string("Error: GET ") + kMePath + "\n\nCaused by:\n    ")) << empty.err;

    // A host without a dot: the token is checked first, then the name cannot be derived.
    const std::string bare = "http://localhost:" + std::to_string(server->port());
    const RunResult single = login(bare);
    EXPECT_EQ(single.status, 1) << describe(single);
    EXPECT_EQ(single.out, "");
    EXPECT_EQ(single.err,
              "Error: could not derive instance name from --base-url; pass --instance <name> explicitly\n\nCaused by:\n"
              "    cannot derive instance name from single-label host localhost; pass --instance <name>\n");
    EXPECT_EQ(server->requests().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(sandbox.app_dir()));

    // An IP address cannot name an instance either.
    const RunResult ip = login(server->base_url());
    EXPECT_EQ(ip.status, 1) << describe(ip);
    EXPECT_NE(ip.err.find("cannot derive instance name from IP address 127.0.0.1"), std::string::npos) << ip.err;
}

TEST_F(LoginE2E, InvalidInstanceNamesWriteNothing) {
    for (const char* name : {"Work", "../evil", "a/b"}) {
        Sandbox fresh;
        const RunResult r = fresh.tolv({"auth", "login", "--base-url", server->base_url(), "--instance", name},
                                       {.input = server->token() + "\n"});
        EXPECT_EQ(r.status, 1) << name << "\n" << describe(r);
        EXPECT_EQ(r.out, "") << name;
        EXPECT_TRUE(fresh.app_files().empty()) << name;
        EXPECT_FALSE(std::filesystem::exists(fresh.dir() / "config" / "evil.yml"));
    }
}

// Beside a default instance a name outside the rule would make a file that `auth use` and `auth
// logout` refuse, or that `auth list` reads as other instances; on Windows, whose file names
// ignore case, "FAKE" would be the file of "fake" and take another server's credentials.
TEST_F(LoginE2E, AGivenNameMeetsTheRuleBeforeTheTokenIsAskedFor) {
    sandbox.add_instance("fake", server->base_url(), server->token());
    const std::string stored = read_file(sandbox.instance_file("fake"));
    FakeYouTrack other(Fixture().me("mallory", "Mallory"));
    const std::string lowercase = "Error: instance name must start with a lowercase letter: ";
    const std::string invalid = "': only lowercase letters, digits, and '-' allowed\n";
    const struct {
        std::string name;
        bool from_environment;
        std::string err;
    } cases[] = {
        {" Work Stuff ", false, lowercase + "'Work Stuff'\n"},
        {"a\nb", false, "Error: instance name contains invalid character '\n" + invalid},
        {"a/b", true, "Error: instance name contains invalid character '/" + invalid},
        {"FAKE", false, lowercase + "'FAKE'\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"auth", "login", "--base-url", other.base_url()};
        RunOptions options;  // no token on standard input: asking for it would fail otherwise
        if (c.from_environment) {
            options.env = {"TOLVANE_INSTANCE=" + c.name};
        } else {
            args.insert(args.end(), {"--instance", c.name});
        }
        const RunResult r = sandbox.tolv(args, options);
        EXPECT_EQ(r.status, 1) << c.name << "\n" << describe(r);
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
    EXPECT_TRUE(other.requests().empty());
    EXPECT_TRUE(server->requests().empty());
    EXPECT_EQ(sandbox.app_files(), (std::vector<std::string>{"config-fake.yml", "config.yml"}));
    EXPECT_EQ(read_file(sandbox.instance_file("fake")), stored);
    const RunResult list = sandbox.tolv({"auth", "list", "--json"});
    EXPECT_EQ(list.status, 0) << describe(list);
    EXPECT_EQ(list.out, "[\n  {\n    \"name\": \"fake\",\n    \"default\": true\n  }\n]\n");
}

TEST_F(LoginE2E, TheDefaultPointerIsWrittenOnlyAfterTheInstanceFileIsSaved) {
    TOLV_SKIP_ON_WINDOWS("needs a file size limit for the child, which Windows does not have");
    // Files may hold at most 20 bytes: the pointer would fit, the instance file does not.
    RunOptions options;
    options.file_size_limit = 20;
    const RunResult r = login(named_url("acme"), {}, options);
    EXPECT_EQ(r.status, 1) << describe(r);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("Error: write " + sandbox.instance_file("acme").string())) << r.err;
    EXPECT_EQ(sandbox.app_files(), std::vector<std::string>{".tolvane.lock"});
}

TEST_F(LoginE2E, AWriteCutShortByAFileSizeLimitLeavesNoPartOfTheToken) {
    TOLV_SKIP_ON_WINDOWS("needs a file size limit for the child, which Windows does not have");
    const std::string url = named_url("acme");
    RunOptions options;
    // Room for the URL line and six bytes of the token.
    options.file_size_limit = ("url: " + url + "\ntoken: ").size() + 6;
    const RunResult r = login(url, {}, options);
    EXPECT_EQ(r.signal, 0) << describe(r);
    EXPECT_EQ(r.status, 1) << describe(r);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: write " + sandbox.instance_file("acme").string() +
                         "\n\nCaused by:\n    File too large (os error 27)\n");
    // No temporary file with the start of the token, no pointer to a missing instance.
    EXPECT_EQ(sandbox.app_files(), std::vector<std::string>{".tolvane.lock"});
}

TEST_F(LoginE2E, ARedirectToAnotherOriginFailsTheCheckAndSavesNothing) {
    // The other origin would vouch for anybody: its answer must not count as a passed check.
    fake_youtrack::ServerOptions open;
    open.require_auth = false;
    FakeYouTrack elsewhere(Fixture().me("mallory", "Mallory"), open);
    const std::string target = elsewhere.base_url() + kMePath;
    for (int status : {302, 307}) {
        server->fault("GET", "/api/users/me", Fault::redirect(target, status));
        const RunResult r = login(server->base_url(), {"--instance", "work"});
        EXPECT_EQ(r.status, 1) << describe(r);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Error: the token check was redirected to " + target + ", another origin than " +
                             server->base_url() + "; not saved\n");
        EXPECT_TRUE(elsewhere.requests().empty()) << status;
        EXPECT_TRUE(sandbox.app_files().empty()) << ::testing::PrintToString(sandbox.app_files());
    }

    // A redirect within the origin is followed with the token, as before.
    server->fault("GET", "/api/users/me", Fault::redirect(kMePath));
    const RunResult same = login(server->base_url(), {"--instance", "work"});
    EXPECT_EQ(same.status, 0) << describe(same);
    EXPECT_EQ(server->requests().back().header("Authorization").value_or(""), "Bearer " + server->token());
    EXPECT_TRUE(std::filesystem::exists(sandbox.instance_file("work")));
}

// ---- in-process --------------------------------------------------------------------------

TEST(LoginNormalizeBaseUrl, TrimsBlanksAndEveryTrailingSlash) {
    using tolv::commands::auth::login::normalize_base_url;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://yt.example.com", "https://yt.example.com"},
        {"  https://yt.example.com///  ", "https://yt.example.com"},
        {"\t\xC2\xA0https://yt.example.com/youtrack/\xE3\x80\x80\n", "https://yt.example.com/youtrack"},
        {"http://yt.example.com/", "http://yt.example.com"},  // the scheme stays as typed
        {"yt.example.com/", "yt.example.com"},
        {"  ///  ", ""},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalize_base_url(in), out) << in;
}

}  // namespace
