// End-to-end tests of `search`: the real binary against the fake server.
#include <gtest/gtest.h>

#include "fake_youtrack/server.hpp"
#include "support/tolv_runner.hpp"
#include "youtrack_client/json_read.hpp"

namespace fs = std::filesystem;
using fake_youtrack::FakeYouTrack;
using fake_youtrack::Fixture;
using namespace tolv::testing;

namespace {

// Of 130 issues, 105 have summaries containing "login crash". That is more than the 100-issue page
// size seen below, so an unbounded search needs a second page.
Fixture crash_world() {
    Fixture f;
    f.project("DEMO", "Demo");
    for (int i = 1; i <= 130; ++i) f.issue("DEMO", i <= 105 ? "login crash " + std::to_string(i) : "other " + std::to_string(i));
    return f;
}

}  // namespace

TEST(SearchE2E, ReadsEveryPageWithoutTopAndOnePageWithIt) {
    FakeYouTrack server(crash_world());
    Sandbox s;
    s.add_instance("work", server.base_url(), server.token());

    // Separate words are joined into one query, "login crash", as the check on the first request
    // confirms.
    auto r = s.tolv({"search", "login", "crash"});
    EXPECT_EQ(r.status, 0) << describe(r);
    std::string expected;
    for (int i = 1; i <= 105; ++i) expected += "DEMO-" + std::to_string(i) + "\tlogin crash " + std::to_string(i) + "\n";
    EXPECT_EQ(r.out, expected);
    std::vector<std::string> pages;
    for (const auto& req : server.requests())
        if (req.path == "/api/issues") pages.push_back(req.query("$top").value_or("-") + "/" + req.query("$skip").value_or("-"));
    EXPECT_EQ(pages, (std::vector<std::string>{"100/0", "100/100"}));
    EXPECT_EQ(server.requests_for("/api/issues?")[0].query("query"), "login crash");

    server.clear_requests();
    // With --top 5 there is a single request with $top=5 and no $skip, and only five lines come
    // back.
    r = s.tolv({"search", "login crash", "--top", "5"});
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "DEMO-1\tlogin crash 1\nDEMO-2\tlogin crash 2\nDEMO-3\tlogin crash 3\nDEMO-4\tlogin crash 4\n"
                     "DEMO-5\tlogin crash 5\n");
    const auto searches = server.requests_for("/api/issues?");
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].query("$top"), "5");
    EXPECT_EQ(searches[0].query("$skip"), std::nullopt);

    r = s.tolv({"search", "no", "such", "thing"});
    // With no match, the text form names the query in backticks, while the JSON form is an empty
    // array.
    EXPECT_EQ(r.out, "No issues match `no such thing`.\n");
    r = s.tolv({"search", "no", "such", "thing", "--json"});
    EXPECT_EQ(r.out, "[]\n");
    r = s.tolv({"search", "crash", "--top", "1", "--json"});
    EXPECT_TRUE(r.out.starts_with("[\n  {\n    \"idReadable\": \"DEMO-1\",\n    \"summary\": \"login crash 1\"")) << r.out;

    // A 400 on the search makes the command exit 1. Its error shows the "search" context, then the
    // HTTP status as the cause.
    server.fault("GET", "/api/issues", fake_youtrack::Fault::status_code(400));
    r = s.tolv({"search", "x", "--top", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("Error: search\n\nCaused by:\n    HTTP 400 from ")) << r.err;
}

// The JSON form is exactly the pretty array of the issues as read, whether it holds several
// issues, one page of them (--top) or none.
TEST(SearchE2E, JsonOutputIsThePrettyArrayOfTheIssues) {
    Fixture f;
    f.user("alice", "Alice Archer");
    f.project("DEMO", "Demo");
    f.board("Board", {"DEMO"}).sprint("Sprint 1", 1765000000000, 1766000000000);
    f.issue("DEMO", "Login crash").type("Bug").assignee("alice").estimation(90).in_sprint("Board", "Sprint 1");
    // This summary holds quotes, a tab and UTF-8 "é". The expected JSON escapes the quotes and the
    // tab but keeps é as raw UTF-8.
    f.issue("DEMO", "Crash with \"quotes\", a tab\tand caf\xC3\xA9").unassigned();
    FakeYouTrack server(f);
    Sandbox s;
    s.add_instance("work", server.base_url(), server.token());

    const std::string first = R"(  {
    "idReadable": "DEMO-1",
    "summary": "Login crash",
    "description": "",
    "customFields": [
      {
        "name": "Priority",
        "value": {
          "name": "Normal",
          "$type": "EnumBundleElement"
        }
      },
      {
        "name": "Type",
        "value": {
          "name": "Bug",
          "$type": "EnumBundleElement"
        }
      },
      {
        "name": "State",
        "value": {
          "name": "Submitted",
          "$type": "StateBundleElement"
        }
      },
      {
        "name": "Assignee",
        "value": {
          "login": "alice",
          "fullName": "Alice Archer",
          "$type": "User"
        }
      },
      {
        "name": "Estimation",
        "value": {
          "presentation": "1h 30m",
          "$type": "PeriodValue"
        }
      }
    ],
    "sprints": [
      {
        "id": "125-0",
        "name": "Sprint 1",
        "isCurrent": false,
        "start": null,
        "finish": null,
        "archived": false
      }
    ]
  })";
    const std::string second = R"(  {
    "idReadable": "DEMO-2",
    "summary": "Crash with \"quotes\", a tab\tand café",
    "description": "",
    "customFields": [
      {
        "name": "Priority",
        "value": {
          "name": "Normal",
          "$type": "EnumBundleElement"
        }
      },
      {
        "name": "Type",
        "value": {
          "name": "Bug",
          "$type": "EnumBundleElement"
        }
      },
      {
        "name": "State",
        "value": {
          "name": "Submitted",
          "$type": "StateBundleElement"
        }
      },
      {
        "name": "Assignee",
        "value": null
      },
      {
        "name": "Estimation",
        "value": null
      }
    ]
  })";
    // --json works before the query words as well as after, and nothing is written to stderr.
    auto r = s.tolv({"search", "--json", "crash"});
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "[\n" + first + ",\n" + second + "\n]\n");
    EXPECT_EQ(r.err, "");
    r = s.tolv({"search", "--json", "--top", "1", "crash"});
    EXPECT_EQ(r.out, "[\n" + first + "\n]\n");
    r = s.tolv({"search", "--json", "--top", "5", "nothing", "like", "it"});
    EXPECT_EQ(r.out, "[]\n");
    r = s.tolv({"search", "--json", "nothing", "like", "it"});
    EXPECT_EQ(r.out, "[]\n");
}

// Many pages come out as one array, in the service's order, in the same pretty form.
TEST(SearchE2E, JsonOverSeveralPagesIsOneArrayInOrder) {
    FakeYouTrack server(crash_world());
    Sandbox s;
    s.add_instance("work", server.base_url(), server.token());
    const auto r = s.tolv({"search", "login", "crash", "--json"});
    ASSERT_EQ(r.status, 0) << describe(r);
    // Parsing the output and pretty-printing it again must give back the same text, so the output
    // is already in the canonical pretty form.
    const auto parsed = nlohmann::ordered_json::parse(r.out);
    EXPECT_EQ(r.out, youtrack_client::json::pretty(parsed));
    ASSERT_EQ(parsed.size(), 105u);
    for (int i = 0; i < 105; ++i) EXPECT_EQ(parsed[i]["idReadable"], "DEMO-" + std::to_string(i + 1));
}

// A value nested deep enough to be indented by more than 254 spaces keeps every one of them.
TEST(SearchE2E, JsonKeepsDeepIndentation) {
    nlohmann::ordered_json deep = "bottom";
    // Worked depth: issue members sit at 4 spaces, customFields entries at 6, their members at 8,
    // and each of the 124 arrays adds 2. So "bottom" is indented 8 + 2×124 = 256 spaces.
    for (int i = 0; i < 124; ++i) deep = nlohmann::ordered_json::array({deep});
    const nlohmann::ordered_json page = nlohmann::ordered_json::array(
        {{{"idReadable", "DEMO-1"}, {"summary", "Deep"}, {"customFields", {{{"name", "Nested"}, {"value", deep}}}}}});
    FakeYouTrack server;
    // The server starts empty. A raw 200 answer replaces every issue search with this one
    // hand-built page.
    server.fault("GET", "/api/issues",
                 fake_youtrack::Fault::raw(200, {{"Content-Type", "application/json"}}, page.dump()));
    Sandbox s;
    s.add_instance("work", server.base_url(), server.token());
    const auto r = s.tolv({"search", "--json", "Deep"});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, youtrack_client::json::pretty(nlohmann::ordered_json::parse(r.out)));
    EXPECT_NE(r.out.find("\n" + std::string(256, ' ') + "\"bottom\""), std::string::npos) << r.out.substr(0, 2000);
}
