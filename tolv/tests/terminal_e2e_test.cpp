// Text from the service must reach the terminal as text: the real binary against a fake
// YouTrack whose issues, users, sprints and error bodies carry terminal control sequences.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_youtrack/server.hpp"
#include "support/tolv_runner.hpp"

namespace {

using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fault;
using fake_youtrack::Fixture;
using tolv::testing::describe;
using tolv::testing::RunResult;
using tolv::testing::Sandbox;
using json = nlohmann::ordered_json;

// Window title (OSC 0 ended by BEL), clear screen (CSI), a hyperlink (OSC 8 ended by ST), a
// bare carriage return, and a C1 CSI (U+009B).
const std::string kTitle = "Report \x1b]0;pwned\x07 done";
const std::string kState = "\x1b[2JOpen";
const std::string kAssignee = "\x1b]8;;http://evil.example/\x1b\\Mallory\x1b]8;;\x1b\\";
const std::string kSprint = "Sprint\r1";
const std::string kType = "Bug\xc2\x9b" "31m";

const std::string kTitleShown = "Report ^[]0;pwned^G done";
const std::string kStateShown = "^[[2JOpen";
const std::string kAssigneeShown = "^[]8;;http://evil.example/^[\\Mallory^[]8;;^[\\";
const std::string kSprintShown = "Sprint^M1";
const std::string kTypeShown = "Bug^[[31m";

Fixture hostile_world() {
    Fixture f;
    f.me("mallory", kAssignee);
    f.project("EV", "Evil");
    f.project_field("EV", {{"name", "State"}, {"type", "state[1]"}, {"values", {{{"name", kState}}}}});
    f.project_field("EV", {{"name", "Type"}, {"type", "enum[1]"}, {"values", {{{"name", kType}}}}});
    f.project_field("EV", {{"name", "Assignee"}, {"type", "user[1]"}});
    f.board("Main", {"EV"}).sprint(kSprint);
    f.issue("EV", kTitle).state(kState).type(kType).assignee("mallory").in_sprint("Main", kSprint);
    return f;
}

// Bytes a terminal would act on: C0 controls but tab and newline, DEL, and C1 controls.
bool has_terminal_controls(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

class TerminalE2E : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<FakeYouTrack>(hostile_world());
        sandbox.add_instance("main", server->base_url(), server->token());
    }

    Sandbox sandbox;
    std::unique_ptr<FakeYouTrack> server;
};

TEST_F(TerminalE2E, ListTablesShowControlCharactersAndJsonKeepsThem) {
    const RunResult r = sandbox.tolv({"list"});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_FALSE(has_terminal_controls(r.out)) << r.out;
    for (const std::string& shown : {kTitleShown, kStateShown, kAssigneeShown, kSprintShown, kTypeShown})
        EXPECT_NE(r.out.find("| " + shown + " "), std::string::npos) << shown << "\n" << r.out;
    // The borders line up with the text as shown.
    std::vector<std::size_t> widths;
    for (std::size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
        if (r.out[start] == '+' || r.out[start] == '|') widths.push_back(end - start);
    ASSERT_GE(widths.size(), 4u);
    for (std::size_t w : widths) EXPECT_EQ(w, widths.front()) << r.out;

    // Fitted to a terminal's width, the cells are made visible before they are wrapped.
    if (tolv::testing::kPseudoTerminals) {
        const RunResult narrow = sandbox.tolv({"list"}, {.terminal_columns = 60});
        ASSERT_EQ(narrow.status, 0) << describe(narrow);
        EXPECT_FALSE(has_terminal_controls(narrow.out)) << narrow.out;
    }

    // JSON keeps the text exactly as the service has it.
    const RunResult as_json = sandbox.tolv({"list", "--json"});
    ASSERT_EQ(as_json.status, 0) << describe(as_json);
    const json issues = json::parse(as_json.out);
    ASSERT_EQ(issues.size(), 1u) << as_json.out;
    EXPECT_EQ(issues[0]["summary"], kTitle);
    EXPECT_EQ(issues[0]["State"], kState);
    EXPECT_EQ(issues[0]["Type"], kType);
    EXPECT_EQ(issues[0]["Assignee"], kAssignee);
    EXPECT_EQ(issues[0]["sprints"][0]["name"], kSprint);
    EXPECT_NE(as_json.out.find(R"("summary": "Report \u001b]0;pwned\u0007 done")"), std::string::npos) << as_json.out;
}

TEST_F(TerminalE2E, LoginLineShowsTheUsersNameVisibly) {
    Sandbox fresh;
    const RunResult r = fresh.tolv({"auth", "login", "--base-url", server->base_url(), "--instance", "evil"},
                                   {.input = server->token() + "\n"});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "Authenticated as mallory (" + kAssigneeShown + ") on " + server->base_url() +
                         "\nSaved credentials to instance 'evil'\nSet default instance to 'evil'\n");
}

TEST_F(TerminalE2E, TheErrorReportAndLogLinesShowWhatTheServerSaid) {
    const std::string body = "\x1b[2J\rgone\x07";
    server->faults("GET", "/api/issues",
                   {Fault::status_code(500, body), Fault::status_code(500, body), Fault::status_code(500, body)});
    const RunResult failed = sandbox.tolv({"list"});
    EXPECT_EQ(failed.status, 1) << describe(failed);
    EXPECT_FALSE(has_terminal_controls(failed.err)) << failed.err;
    EXPECT_NE(failed.err.find(": ^[[2J^Mgone^G\n"), std::string::npos) << failed.err;

    // A failed sprint read is a warning line that quotes the answer.
    server->fault("GET", "/api/issues/EV-1/sprints", Fault::status_code(404, "\x1b]0;log\x07"));
    const RunResult logged = sandbox.tolv({"list"}, {.env = {"TOLVANE_LOG=youtrack_client=warn", "NO_COLOR=1"}});
    ASSERT_EQ(logged.status, 0) << describe(logged);
    EXPECT_FALSE(has_terminal_controls(logged.out)) << logged.out;
    EXPECT_NE(logged.out.find("could not fetch sprints for issue; continuing issue=EV-1 error=HTTP 404 from "),
              std::string::npos)
        << logged.out;
    EXPECT_NE(logged.out.find(": ^[]0;log^G\n"), std::string::npos) << logged.out;
}

}  // namespace
