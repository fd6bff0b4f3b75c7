// Records of the issue subcommands.
#include <gtest/gtest.h>

#include <functional>

#include "cli_test_support.hpp"
#include "support/portable.hpp"

namespace tolv::cli {
namespace {

using testing::held;
using testing::parsed;
using testing::run;
using Words = std::vector<std::string>;

// Every case below starts with "issue", so the checks take the IssueCommands variant that this
// returns instead of the whole Cli.
const IssueCommands& issue(const Cli& cli) { return held<Commands::Issue>(cli.subcommand).subcommand; }

using Case = testing::PartCase<IssueCommands>;
using testing::run_cases;

// `run_cases` is given `issue` along with the cases, so each check receives an IssueCommands and
// narrows it with `held`.
TEST(CliIssue, Records) {
    const std::vector<Case> cases = {
        {{"issue", "create", "--project", "ABC", "--summary", "Fix"},
         [](const IssueCommands& i) {
             // Only `--project` and `--summary` are given, so every other option of `create` stays
             // unset and `--json` stays off.
             const auto& c = held<IssueCommands::Create>(i);
             EXPECT_EQ(c.project, "ABC");
             EXPECT_EQ(c.summary, "Fix");
             EXPECT_FALSE(c.description || c.description_file || c.issue_type || c.assignee);
             EXPECT_FALSE(c.json);
         }},
        {{"issue", "create", "--summary", "", "--project", "ABC", "--description-file", "-", "--type", "Bug",
          "--assignee", "me", "--json"},
         [](const IssueCommands& i) {
             // An empty summary is accepted as a value, and "-" is kept as the description file
             // exactly as written. The options come in an order different from the help's.
             const auto& c = held<IssueCommands::Create>(i);
             EXPECT_EQ(c.summary, "");
             EXPECT_EQ(c.description_file, "-");
             EXPECT_EQ(c.issue_type, "Bug");
             EXPECT_EQ(c.assignee, "me");
             EXPECT_TRUE(c.json);
         }},
        {{"issue", "update", "ABC-1", "--type", "Task"},
         [](const IssueCommands& i) {
             // The issue id is positional. With only `--type` given, every other field of `update`
             // stays unset.
             const auto& u = held<IssueCommands::Update>(i);
             EXPECT_EQ(u.issue_id, "ABC-1");
             EXPECT_EQ(u.issue_type, "Task");
             EXPECT_FALSE(u.summary || u.description || u.description_file || u.state || u.priority || u.assignee);
         }},
        {{"issue", "update", "--state", "In Progress", "ABC-1", "--priority", "Major", "--summary", "S",
          "--description", "D", "--assignee", "unassigned", "--json"},
         [](const IssueCommands& i) {
             // Options can come before and after the positional id, and "In Progress" stays one
             // value.
             const auto& u = held<IssueCommands::Update>(i);
             EXPECT_EQ(u.state, "In Progress");
             EXPECT_EQ(u.priority, "Major");
             EXPECT_EQ(u.description, "D");
             EXPECT_TRUE(u.json);
         }},
        {{"issue", "delete", "ABC-1", "-y"}, [](const IssueCommands& i) { EXPECT_TRUE(held<IssueCommands::Delete>(i).yes); }},
        {{"issue", "delete", "-y", "ABC-1"},
         [](const IssueCommands& i) {
             // `-y` before the id parses the same as after it, and `--yes` is its long form.
             EXPECT_TRUE(held<IssueCommands::Delete>(i).yes);
             EXPECT_EQ(held<IssueCommands::Delete>(i).issue_id, "ABC-1");
         }},
        {{"issue", "delete", "ABC-1", "--yes"}, [](const IssueCommands& i) { EXPECT_TRUE(held<IssueCommands::Delete>(i).yes); }},
        {{"issue", "comment", "ABC-1", "Looks", "good", "to", "me"},
         [](const IssueCommands& i) {
             // The words after the id are kept as a list with one element per word, not joined
             // into one string.
             const auto& c = held<IssueCommands::Comment>(i);
             EXPECT_EQ(c.text, (Words{"Looks", "good", "to", "me"}));
             EXPECT_FALSE(c.comment_file);
         }},
        {{"issue", "comment", "ABC-1", "--comment-file", "-"},
         [](const IssueCommands& i) {
             // `--comment-file` can stand in for the text, which leaves the text list empty. The
             // parse requires neither: the next case has no text and no file.
             const auto& c = held<IssueCommands::Comment>(i);
             EXPECT_EQ(c.comment_file, "-");
             EXPECT_TRUE(c.text.empty());
         }},
        {{"issue", "comment", "ABC-1"}, [](const IssueCommands& i) { EXPECT_TRUE(held<IssueCommands::Comment>(i).text.empty()); }},
        {{"issue", "inspect", "ABC-1", "--json"}, [](const IssueCommands& i) { EXPECT_TRUE(held<IssueCommands::Inspect>(i).json); }},
        {{"issue", "history", "ABC-1"},
         [](const IssueCommands& i) {
             // `history` defaults `--limit` to 100 and leaves categories, since, until and json
             // empty.
             const auto& h = held<IssueCommands::History>(i);
             EXPECT_EQ(h.limit, 100u);
             EXPECT_TRUE(h.categories.empty());
             EXPECT_FALSE(h.since || h.until || h.json);
         }},
        {{"issue", "history", "ABC-1", "--category", "CommentsCategory", "--category", "TagsCategory"},
         [](const IssueCommands& i) {
             // `--category` can be repeated, and each occurrence appends one entry in order.
             EXPECT_EQ(held<IssueCommands::History>(i).categories, (Words{"CommentsCategory", "TagsCategory"}));
         }},
        {{"issue", "history", "--category", "A", "ABC-1", "--since", "2024-01-01", "--until=2024-02-01"},
         [](const IssueCommands& i) {
             // Options can sit around the positional id, and `--until=` uses the joined form. The
             // dates are compared as the text that was given.
             const auto& h = held<IssueCommands::History>(i);
             EXPECT_EQ(h.issue_id, "ABC-1");
             EXPECT_EQ(h.categories, (Words{"A"}));
             EXPECT_EQ(h.since, "2024-01-01");
             EXPECT_EQ(h.until, "2024-02-01");
         }},
        {{"issue", "history", "ABC-1", "--limit", "+5"}, [](const IssueCommands& i) { EXPECT_EQ(held<IssueCommands::History>(i).limit, 5u); }},
        {{"issue", "history", "ABC-1", "--limit", "0"}, [](const IssueCommands& i) { EXPECT_EQ(held<IssueCommands::History>(i).limit, 0u); }},
        {{"issue", "history", "ABC-1", "--limit", "010"}, [](const IssueCommands& i) { EXPECT_EQ(held<IssueCommands::History>(i).limit, 10u); }},
        {{"issue", "history", "ABC-1", "--limit", "18446744073709551615"},
         [](const IssueCommands& i) { EXPECT_EQ(held<IssueCommands::History>(i).limit, 18446744073709551615ull); }},
        {{"issue", "apply", "ABC-1", "ABC-2", "-c", "tag wip"},
         [](const IssueCommands& i) {
             // The command option can come after the ids, before them or between them; the ids are
             // gathered into one list in order every time.
             EXPECT_EQ(held<IssueCommands::Apply>(i).issue_ids, (Words{"ABC-1", "ABC-2"}));
             EXPECT_EQ(held<IssueCommands::Apply>(i).command, "tag wip");
         }},
        {{"issue", "apply", "-c", "tag wip", "ABC-1", "ABC-2"},
         [](const IssueCommands& i) {
             // With `-c` first the result is the same.
             EXPECT_EQ(held<IssueCommands::Apply>(i).issue_ids, (Words{"ABC-1", "ABC-2"}));
             EXPECT_EQ(held<IssueCommands::Apply>(i).command, "tag wip");
         }},
        {{"issue", "apply", "ABC-1", "--command=state Done", "ABC-2"},
         [](const IssueCommands& i) {
             // `--command=` in the middle splits the ids, yet they still come out as one list.
             EXPECT_EQ(held<IssueCommands::Apply>(i).issue_ids, (Words{"ABC-1", "ABC-2"}));
             EXPECT_EQ(held<IssueCommands::Apply>(i).command, "state Done");
         }},
        {{"issue", "get-field", "ABC-1", "AI Agent", "--json"},
         [](const IssueCommands& i) {
             // The field name is a single positional even when it contains a space.
             EXPECT_EQ(held<IssueCommands::GetField>(i).field, "AI Agent");
             EXPECT_TRUE(held<IssueCommands::GetField>(i).json);
         }},
        {{"issue", "set-field", "ABC-1", "Priority", "Needs", "Review"},
         [](const IssueCommands& i) {
             // After the field name, the remaining words form the value list, so "Needs Review"
             // arrives as two elements.
             EXPECT_EQ(held<IssueCommands::SetField>(i).field, "Priority");
             EXPECT_EQ(held<IssueCommands::SetField>(i).value, (Words{"Needs", "Review"}));
         }},
        {{"issue", "set-state", "ABC-1", "In", "Progress", "--json"},
         [](const IssueCommands& i) {
             // `set-state` also gathers its state as separate words, and a `--json` after them is
             // still read as a flag.
             EXPECT_EQ(held<IssueCommands::SetState>(i).state, (Words{"In", "Progress"}));
             EXPECT_TRUE(held<IssueCommands::SetState>(i).json);
         }},
        {{"issue", "set-estimation", "ABC-1", "4294967295"},
         [](const IssueCommands& i) { EXPECT_EQ(held<IssueCommands::SetEstimation>(i).minutes, 4294967295u); }},
        {{"issue", "set-estimation", "ABC-1", "0"},
         [](const IssueCommands& i) { EXPECT_EQ(held<IssueCommands::SetEstimation>(i).minutes, 0u); }},
        {{"issue", "daily-sync", "ABC-1"},
         [](const IssueCommands& i) {
             // `daily-sync` needs only the id; minutes, comment, state and work all stay unset.
             const auto& d = held<IssueCommands::DailySync>(i);
             EXPECT_EQ(d.issue_id, "ABC-1");
             EXPECT_FALSE(d.minutes || d.comment || d.state || d.work);
         }},
        {{"issue", "daily-sync", "ABC-1", "--minutes", "30", "--comment", "done", "--state", "Fixed", "--work", "w"},
         [](const IssueCommands& i) {
             // All four options of `daily-sync` together, with `--minutes` parsed as a number.
             const auto& d = held<IssueCommands::DailySync>(i);
             EXPECT_EQ(d.minutes, 30u);
             EXPECT_EQ(d.comment, "done");
             EXPECT_EQ(d.state, "Fixed");
             EXPECT_EQ(d.work, "w");
         }},
    };
    // Among the cases above, the `--limit` ones show that counts accept a leading '+', that
    // leading zeros are dropped ("010" is 10) and that the full 64-bit range up to
    // 18446744073709551615 parses. The `set-estimation` cases accept minutes from 0 to 4294967295,
    // the 32-bit unsigned maximum.
    run_cases(cases, issue);
}

// Relation commands. The sprint, tag and attachment commands nest one more subcommand variant
// inside the Issue one.
TEST(CliIssue, RelationRecords) {
    const std::vector<Case> cases = {
        {{"issue", "link", "ABC-1", "ABC-2"},
         [](const IssueCommands& i) {
             // Without `--type`, `link` uses "relates". The first positional is the issue and the
             // second the target.
             const auto& l = held<IssueCommands::Link>(i);
             EXPECT_EQ(l.issue_id, "ABC-1");
             EXPECT_EQ(l.link_type, "relates");
             EXPECT_EQ(l.target_id, "ABC-2");
             EXPECT_FALSE(l.json);
         }},
        {{"issue", "unlink", "ABC-1", "ABC-2", "--type", "depends on"},
         [](const IssueCommands& i) {
             // `unlink` takes the same `--type`, here with a value of several words, and it also
             // defaults to "relates", as the next case checks.
             const auto& l = held<IssueCommands::Unlink>(i);
             EXPECT_EQ(l.link_type, "depends on");
             EXPECT_EQ(l.issue_id, "ABC-1");
             EXPECT_EQ(l.target_id, "ABC-2");
         }},
        {{"issue", "unlink", "ABC-1", "ABC-2"},
         [](const IssueCommands& i) { EXPECT_EQ(held<IssueCommands::Unlink>(i).link_type, "relates"); }},
        {{"issue", "link", "--type", "subtask of", "ABC-1", "ABC-2", "--json"},
         [](const IssueCommands& i) {
             // A `--type` given before both ids leaves their order as it was.
             const auto& l = held<IssueCommands::Link>(i);
             EXPECT_EQ(l.link_type, "subtask of");
             EXPECT_EQ(l.issue_id, "ABC-1");
             EXPECT_EQ(l.target_id, "ABC-2");
             EXPECT_TRUE(l.json);
         }},
        {{"issue", "link", "ABC-1", "--type", "is duplicated by", "ABC-2"},
         [](const IssueCommands& i) {
             // With `--type` between the ids, the first one is still issue_id and the second
             // target_id.
             const auto& l = held<IssueCommands::Link>(i);
             EXPECT_EQ(l.link_type, "is duplicated by");
             EXPECT_EQ(l.target_id, "ABC-2");
         }},
        {{"issue", "sprint", "set", "ABC-1", "ABC-2", "ABC-3"},
         [](const IssueCommands& i) {
             // `sprint set` takes any number of ids, while board, sprint and json are optional.
             const auto& s = held<IssueSprintCommands::Set>(held<IssueCommands::Sprint>(i).subcommand);
             EXPECT_EQ(s.issue_ids, (Words{"ABC-1", "ABC-2", "ABC-3"}));
             EXPECT_FALSE(s.board || s.sprint || s.json);
         }},
        {{"issue", "sprint", "set", "--board", "Team", "ABC-1", "--sprint", "S 1", "--json"},
         [](const IssueCommands& i) {
             // Options can be mixed in with the ids, and the board and sprint values keep their
             // spaces.
             const auto& s = held<IssueSprintCommands::Set>(held<IssueCommands::Sprint>(i).subcommand);
             EXPECT_EQ(s.board, "Team");
             EXPECT_EQ(s.sprint, "S 1");
             EXPECT_TRUE(s.json);
         }},
        {{"issue", "sprint", "show", "ABC-1", "--json"},
         [](const IssueCommands& i) {
             const auto& s = held<IssueSprintCommands::Show>(held<IssueCommands::Sprint>(i).subcommand);
             EXPECT_EQ(s.issue_id, "ABC-1");
             EXPECT_TRUE(s.json);
         }},
        {{"issue", "tag", "add", "ABC-1", "wip", "--json"},
         [](const IssueCommands& i) {
             // `tag add` takes the id and then the tag name.
             const auto& t = held<IssueTagCommands::Add>(held<IssueCommands::Tag>(i).subcommand);
             EXPECT_EQ(t.tag, "wip");
             EXPECT_TRUE(t.json);
         }},
        {{"issue", "tag", "remove", "ABC-1", "wip"},
         [](const IssueCommands& i) {
             // `tag remove` leaves `--json` off when it is not given.
             const auto& t = held<IssueTagCommands::Remove>(held<IssueCommands::Tag>(i).subcommand);
             EXPECT_EQ(t.issue_id, "ABC-1");
             EXPECT_FALSE(t.json);
         }},
        {{"issue", "attachment", "list", "ABC-1", "--json"},
         [](const IssueCommands& i) {
             EXPECT_TRUE(held<IssueAttachmentCommands::List>(held<IssueCommands::Attachment>(i).subcommand).json);
         }},
        {{"issue", "attachment", "add", "ABC-1", "./file.bin"},
         [](const IssueCommands& i) {
             // The file argument is a path and is compared as a std::filesystem::path.
             EXPECT_EQ(held<IssueAttachmentCommands::Add>(held<IssueCommands::Attachment>(i).subcommand).file,
                       std::filesystem::path("./file.bin"));
         }},
        {{"issue", "attachment", "get", "ABC-1", "report.pdf"},
         [](const IssueCommands& i) {
             // Without `--output`, output stays unset.
             const auto& g = held<IssueAttachmentCommands::Get>(held<IssueCommands::Attachment>(i).subcommand);
             EXPECT_EQ(g.name, "report.pdf");
             EXPECT_FALSE(g.output);
         }},
        {{"issue", "attachment", "get", "ABC-1", "report.pdf", "--output", "out/report.pdf"},
         [](const IssueCommands& i) {
             // `--output` is a path as well.
             EXPECT_EQ(held<IssueAttachmentCommands::Get>(held<IssueCommands::Attachment>(i).subcommand).output,
                       std::filesystem::path("out/report.pdf"));
         }},
        {{"issue", "attachment", "remove", "ABC-1", "1-23"},
         [](const IssueCommands& i) {
             // The attachment id is kept as the string that was given.
             EXPECT_EQ(
                 held<IssueAttachmentCommands::Remove>(held<IssueCommands::Attachment>(i).subcommand).attachment_id,
                 "1-23");
         }},
    };
    run_cases(cases, issue);
}

// Path arguments keep bytes that are not UTF-8, while text arguments reject them.
TEST(CliIssue, PathsTakeAnyBytesWhileTextsMustBeUtf8) {
    // Each \xe9 is a lone byte with the high bit set, which cannot stand alone in UTF-8.
    const std::string latin1 = "r\xe9sum\xe9.pdf";
    // On Windows arguments arrive as UTF-8 always: there a path is text too.
    if (tolv::testing::kByteArguments) {
        // Where arguments arrive as raw bytes, both an attachment path and `--config` keep those
        // bytes unchanged.
        Cli cli = parsed({"issue", "attachment", "add", "ABC-1", latin1});
        EXPECT_EQ(held<IssueAttachmentCommands::Add>(held<IssueCommands::Attachment>(issue(cli)).subcommand).file.string(),
                  latin1);
        EXPECT_EQ(parsed({"--config", latin1, "board", "list"}).config->string(), latin1);
    }
    // The issue id is text, so invalid UTF-8 in it is a usage error that says so.
    ParseOutcome bad = run({"issue", "inspect", latin1});
    EXPECT_EQ(bad.exit_status, 2);
    EXPECT_NE(bad.err.find("invalid UTF-8"), std::string::npos) << bad.err;
    // `--comment-file` rejects the same bytes, unlike the attachment path.
    EXPECT_EQ(run({"issue", "comment", "A-1", "--comment-file", latin1}).exit_status, 2);
    // Messages that quote such a word stay valid UTF-8.
    ParseOutcome unknown = run({"issue", "inspect", "A-1", "--" + latin1});
    EXPECT_EQ(unknown.exit_status, 2);
    // An unknown option spelled with those bytes is still reported, and in the quote each invalid
    // byte is replaced by the UTF-8 replacement character.
    EXPECT_NE(unknown.err.find("unexpected argument '--r\xEF\xBF\xBDsum\xEF\xBF\xBD.pdf' found"), std::string::npos)
        << unknown.err;
    // Well-formed non-ASCII text passes.
    EXPECT_EQ(held<IssueCommands::Comment>(issue(parsed({"issue", "comment", "A-1", "Grüße"}))).text,
              (Words{"Grüße"}));
}

// These checks cover the help texts: defaults, placeholders, usage lines and the order of the
// issue subcommands.
TEST(CliIssue, HelpShowsDefaultsAndArgumentHelp) {
    std::string history = run({"issue", "history", "--help"}).out;
    EXPECT_NE(history.find("[default: 100]"), std::string::npos) << history;
    // The placeholder follows the field name categories, not the flag name.
    EXPECT_NE(history.find("--category <CATEGORIES>"), std::string::npos) << history;
    EXPECT_NE(history.find("Usage: tolv issue history [OPTIONS] <ISSUE_ID>"), std::string::npos) << history;
    std::string link = run({"issue", "link", "--help"}).out;
    EXPECT_NE(link.find("[default: relates]"), std::string::npos) << link;
    EXPECT_NE(link.find("<TARGET_ID>"), std::string::npos);
    // Same arguments and help texts; only the about line and the command name differ.
    std::string unlink = run({"issue", "unlink", "--help"}).out;
    // Putting the link command name in place of the 17 characters of "tolv issue unlink" lets the
    // two help texts be compared whole.
    unlink.replace(unlink.find("tolv issue unlink"), 17, "tolv issue link");
    // Everything after the first line must match, which leaves only the first line, the about
    // text, free to differ.
    EXPECT_EQ(link.substr(link.find('\n')), unlink.substr(unlink.find('\n')));
    std::string create = run({"issue", "create", "--help"}).out;
    // Required options appear in the usage line after [OPTIONS].
    EXPECT_NE(create.find("Usage: tolv issue create [OPTIONS] --project <PROJECT> --summary <SUMMARY>"),
              std::string::npos)
        << create;
    std::string comment = run({"issue", "comment", "-h"}).out;
    // The optional list of words shows as [TEXT]....
    EXPECT_NE(comment.find("Usage: tolv issue comment [OPTIONS] <ISSUE_ID> [TEXT]..."), std::string::npos) << comment;
    std::string issue_help = run({"issue", "--help"}).out;
    // The help must list the issue subcommands in this order, with help last.
    const char* order[] = {"create", "update", "delete", "comment", "inspect", "history", "sprint", "tag", "link",
                           "unlink", "attachment", "apply", "get-field", "set-field", "set-state", "set-estimation",
                           "daily-sync", "help"};
    std::size_t at = 0;
    for (const char* name : order) {
        // Each name is searched for as the start of an indented line, "\n" plus two spaces plus
        // the name plus a space, from just past the previous match. The order is enforced that
        // way, and a name that appears inside another entry's text does not match.
        std::size_t found = issue_help.find(std::string("\n  ") + name + " ", at);
        // Stopping here matters: if found were npos, found + 1 would wrap to 0 and the next search
        // would start over from the top.
        ASSERT_NE(found, std::string::npos) << name << "\n" << issue_help;
        // Resuming one past the start of the match means the next name has to be found further on.
        at = found + 1;
    }
}

}  // namespace
}  // namespace tolv::cli
