#include "cli/issue.hpp"

namespace tolv::cli {

namespace {

constexpr const char* kEnvelopeHelp = "Emit a JSON envelope describing the action instead of a status line";
constexpr const char* kFieldHelp =
    "Custom field name (case-sensitive, quote when it contains spaces, e.g. \"AI Agent\")";

}  // namespace

void IssueCreateArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::option("project").require().help_text("Project short name (e.g. \"ABC\" for ABC-123 issues)"));
    c.arg(Arg::option("summary").require().help_text("Issue summary (title)"));
    c.arg(Arg::option("description").help_text("Long description (Markdown supported by YouTrack)"));
    c.arg(Arg::option("description_file")
              .conflicts("description")
              .help_text("Read the description from a file (\"-\" for stdin); conflicts with --description"));
    c.arg(Arg::option("issue_type").long_("type").help_text("Type custom field value (e.g. Bug, Task, Feature)"));
    c.arg(Arg::option("assignee").help_text("Assignee login"));
    c.arg(Arg::flag("json").help_text("Emit JSON instead of a one-line summary"));
    c.group("IssueCreateArgs", first);
}

IssueCreateArgs IssueCreateArgs::from_matches(const Matches& m) {
    IssueCreateArgs r;
    r.project = m.text("project");
    r.summary = m.text("summary");
    r.description = m.opt_text("description");
    r.description_file = m.opt_text("description_file");
    r.issue_type = m.opt_text("issue_type");
    r.assignee = m.opt_text("assignee");
    r.json = m.flag("json");
    return r;
}

void IssueUpdateArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("issue_id").require());
    c.arg(Arg::option("summary").help_text("Replace the summary (title)"));
    c.arg(Arg::option("description").help_text("Replace the description (Markdown supported)"));
    c.arg(Arg::option("description_file")
              .conflicts("description")
              .help_text("Read the new description from a file (\"-\" for stdin); conflicts with --description"));
    c.arg(Arg::option("state").help_text("Set the State via the YouTrack command language (e.g. \"In Progress\")"));
    c.arg(Arg::option("priority").help_text("Set Priority"));
    c.arg(Arg::option("issue_type").long_("type").help_text("Set Type"));
    c.arg(Arg::option("assignee").help_text("Set Assignee login (or \"me\", \"unassigned\")"));
    c.arg(Arg::flag("json").help_text("Emit JSON instead of a one-line confirmation"));
    c.group("IssueUpdateArgs", first);
}

IssueUpdateArgs IssueUpdateArgs::from_matches(const Matches& m) {
    IssueUpdateArgs r;
    r.issue_id = m.text("issue_id");
    r.summary = m.opt_text("summary");
    r.description = m.opt_text("description");
    r.description_file = m.opt_text("description_file");
    r.state = m.opt_text("state");
    r.priority = m.opt_text("priority");
    r.issue_type = m.opt_text("issue_type");
    r.assignee = m.opt_text("assignee");
    r.json = m.flag("json");
    return r;
}

void IssueDeleteArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("issue_id").require());
    c.arg(Arg::flag("yes").short_('y').help_text("Skip the confirmation prompt"));
    c.group("IssueDeleteArgs", first);
}

IssueDeleteArgs IssueDeleteArgs::from_matches(const Matches& m) {
    IssueDeleteArgs r;
    r.issue_id = m.text("issue_id");
    r.yes = m.flag("yes");
    return r;
}

void IssueCommentArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("issue_id").require());
    c.arg(Arg::positional_arg("text").many());
    c.arg(Arg::option("comment_file")
              .conflicts("text")
              .help_text("Read the comment body from a file (\"-\" for stdin); conflicts with the positional text"));
    c.arg(Arg::flag("json").help_text(kEnvelopeHelp));
    c.group("IssueCommentArgs", first);
}

IssueCommentArgs IssueCommentArgs::from_matches(const Matches& m) {
    IssueCommentArgs r;
    r.issue_id = m.text("issue_id");
    r.text = m.texts("text");
    r.comment_file = m.opt_text("comment_file");
    r.json = m.flag("json");
    return r;
}

void IssueInspectArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("issue_id").require());
    c.arg(Arg::flag("json").help_text("Emit JSON instead of a formatted summary"));
    c.group("IssueInspectArgs", first);
}

IssueInspectArgs IssueInspectArgs::from_matches(const Matches& m) {
    IssueInspectArgs r;
    r.issue_id = m.text("issue_id");
    r.json = m.flag("json");
    return r;
}

void IssueHistoryArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("issue_id").require());
    c.arg(Arg::repeated("categories")
              .long_("category")
              .help_text("YouTrack activity category id, repeatable. Common values: `CustomFieldCategory`, "
                         "`IssueProjectCategory`, `CommentsCategory`, `TagsCategory`, `LinksCategory`, "
                         "`SprintCategory`. Default: a curated set covering creation, field/summary/description/"
                         "project changes, comments, links, tags, sprints, attachments, and work items. The "
                         "YouTrack API rejects an empty `categories=` filter, so this default is required rather "
                         "than optional"));
    c.arg(Arg::option("since").help_text("Lower bound (inclusive) as `YYYY-MM-DD` UTC"));
    c.arg(Arg::option("until").help_text("Upper bound (exclusive) as `YYYY-MM-DD` UTC"));
    c.arg(Arg::option("limit", ValueType::U64)
              .default_(issue_history_limit_default_text())
              .help_text("Cap the number of activities returned across pagination"));
    c.arg(Arg::flag("json").help_text("Emit the deserialized array as JSON instead of a table"));
    c.group("IssueHistoryArgs", first);
}

IssueHistoryArgs IssueHistoryArgs::from_matches(const Matches& m) {
    IssueHistoryArgs r;
    r.issue_id = m.text("issue_id");
    r.categories = m.texts("categories");
    r.since = m.opt_text("since");
    r.until = m.opt_text("until");
    r.limit = m.u64("limit");
    r.json = m.flag("json");
    return r;
}

void IssueSprintShowArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("issue_id").require());
    c.arg(Arg::flag("json").help_text("Emit JSON instead of a marker-list"));
    c.group("IssueSprintShowArgs", first);
}

IssueSprintShowArgs IssueSprintShowArgs::from_matches(const Matches& m) {
    IssueSprintShowArgs r;
    r.issue_id = m.text("issue_id");
    r.json = m.flag("json");
    return r;
}

void IssueSprintSetArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("issue_ids").require().many());
    c.arg(Arg::option("board").help_text("Board name (defaults to the `board` config value)"));
    c.arg(Arg::option("sprint").help_text(
        "Sprint name (defaults to `default_sprint` config, then the board's current sprint)"));
    c.arg(Arg::flag("json").help_text(kEnvelopeHelp));
    c.group("IssueSprintSetArgs", first);
}

IssueSprintSetArgs IssueSprintSetArgs::from_matches(const Matches& m) {
    IssueSprintSetArgs r;
    r.issue_ids = m.texts("issue_ids");
    r.board = m.opt_text("board");
    r.sprint = m.opt_text("sprint");
    r.json = m.flag("json");
    return r;
}

void IssueSprintCommands::declare(Command& sprint) {
    Command show("show", "Show sprints an issue belongs to");
    IssueSprintShowArgs::declare(show);
    Command set("set", "Assign one or more issues to a sprint");
    IssueSprintSetArgs::declare(set);
    sprint.subcommand(std::move(show)).subcommand(std::move(set));
}

IssueSprintCommands IssueSprintCommands::from_matches(const Matches& sprint) {
    auto [name, m] = sprint.required_subcommand();
    if (name == "show") return {Show{IssueSprintShowArgs::from_matches(*m)}};
    if (name == "set") return {Set{IssueSprintSetArgs::from_matches(*m)}};
    fail_unknown_subcommand(name);
}

namespace {

template <class Record>
void declare_tag_args(Command& c, const char* group) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("issue_id").require());
    c.arg(Arg::positional_arg("tag").require());
    c.arg(Arg::flag("json").help_text(kEnvelopeHelp));
    c.group(group, first);
}

template <class Record>
Record fill_tag_args(const Matches& m) {
    Record r;
    r.issue_id = m.text("issue_id");
    r.tag = m.text("tag");
    r.json = m.flag("json");
    return r;
}

}  // namespace

void IssueTagAddArgs::declare(Command& c) { declare_tag_args<IssueTagAddArgs>(c, "IssueTagAddArgs"); }
IssueTagAddArgs IssueTagAddArgs::from_matches(const Matches& m) { return fill_tag_args<IssueTagAddArgs>(m); }
void IssueTagRemoveArgs::declare(Command& c) { declare_tag_args<IssueTagRemoveArgs>(c, "IssueTagRemoveArgs"); }
IssueTagRemoveArgs IssueTagRemoveArgs::from_matches(const Matches& m) { return fill_tag_args<IssueTagRemoveArgs>(m); }

void IssueTagCommands::declare(Command& tag) {
    Command add("add", "Add a tag (creates the tag if it does not exist)");
    IssueTagAddArgs::declare(add);
    Command remove("remove", "Remove a tag from the issue");
    IssueTagRemoveArgs::declare(remove);
    tag.subcommand(std::move(add)).subcommand(std::move(remove));
}

IssueTagCommands IssueTagCommands::from_matches(const Matches& tag) {
    auto [name, m] = tag.required_subcommand();
    if (name == "add") return {Add{IssueTagAddArgs::from_matches(*m)}};
    if (name == "remove") return {Remove{IssueTagRemoveArgs::from_matches(*m)}};
    fail_unknown_subcommand(name);
}

void IssueLinkArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("issue_id").require().help_text("Source issue"));
    c.arg(Arg::option("link_type")
              .long_("type")
              .default_("relates")
              .help_text("Link type (e.g. \"relates\", \"depends on\", \"subtask of\")"));
    c.arg(Arg::positional_arg("target_id").require().help_text("Target issue id"));
    c.arg(Arg::flag("json").help_text(kEnvelopeHelp));
    c.group("IssueLinkArgs", first);
}

IssueLinkArgs IssueLinkArgs::from_matches(const Matches& m) {
    IssueLinkArgs r;
    r.issue_id = m.text("issue_id");
    r.link_type = m.text("link_type");
    r.target_id = m.text("target_id");
    r.json = m.flag("json");
    return r;
}

void IssueAttachmentListArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("issue_id").require());
    c.arg(Arg::flag("json").help_text("Emit JSON instead of a table"));
    c.group("IssueAttachmentListArgs", first);
}

IssueAttachmentListArgs IssueAttachmentListArgs::from_matches(const Matches& m) {
    IssueAttachmentListArgs r;
    r.issue_id = m.text("issue_id");
    r.json = m.flag("json");
    return r;
}

void IssueAttachmentAddArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("issue_id").require());
    c.arg(Arg::positional_arg("file", ValueType::Path).require().help_text("Local file path to upload"));
    c.group("IssueAttachmentAddArgs", first);
}

IssueAttachmentAddArgs IssueAttachmentAddArgs::from_matches(const Matches& m) {
    IssueAttachmentAddArgs r;
    r.issue_id = m.text("issue_id");
    r.file = m.path("file");
    return r;
}

void IssueAttachmentGetArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("issue_id").require());
    c.arg(Arg::positional_arg("name").require().help_text("Attachment filename (as shown by `attachment list`)"));
    c.arg(Arg::option("output", ValueType::Path)
              .help_text("Destination path; defaults to `./<name>` in the current directory"));
    c.group("IssueAttachmentGetArgs", first);
}

IssueAttachmentGetArgs IssueAttachmentGetArgs::from_matches(const Matches& m) {
    IssueAttachmentGetArgs r;
    r.issue_id = m.text("issue_id");
    r.name = m.text("name");
    r.output = m.opt_path("output");
    return r;
}

void IssueAttachmentRemoveArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("issue_id").require());
    c.arg(Arg::positional_arg("attachment_id").require().help_text("Attachment id (from `attachment list`)"));
    c.group("IssueAttachmentRemoveArgs", first);
}

IssueAttachmentRemoveArgs IssueAttachmentRemoveArgs::from_matches(const Matches& m) {
    IssueAttachmentRemoveArgs r;
    r.issue_id = m.text("issue_id");
    r.attachment_id = m.text("attachment_id");
    return r;
}

void IssueAttachmentCommands::declare(Command& attachment) {
    Command list("list", "List attachments on an issue");
    IssueAttachmentListArgs::declare(list);
    Command add("add", "Upload a local file as an attachment");
    IssueAttachmentAddArgs::declare(add);
    Command get("get", "Download an attachment by name to a local file or directory");
    IssueAttachmentGetArgs::declare(get);
    Command remove("remove", "Delete an attachment by id");
    IssueAttachmentRemoveArgs::declare(remove);
    attachment.subcommand(std::move(list))
        .subcommand(std::move(add))
        .subcommand(std::move(get))
        .subcommand(std::move(remove));
}

IssueAttachmentCommands IssueAttachmentCommands::from_matches(const Matches& attachment) {
    auto [name, m] = attachment.required_subcommand();
    if (name == "list") return {List{IssueAttachmentListArgs::from_matches(*m)}};
    if (name == "add") return {Add{IssueAttachmentAddArgs::from_matches(*m)}};
    if (name == "get") return {Get{IssueAttachmentGetArgs::from_matches(*m)}};
    if (name == "remove") return {Remove{IssueAttachmentRemoveArgs::from_matches(*m)}};
    fail_unknown_subcommand(name);
}

void IssueApplyArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("issue_ids").require().many().help_text("One or more issue ids"));
    c.arg(Arg::option("command").short_('c').require().help_text(
        "Raw YouTrack command-language string (e.g. \"state Done\", \"tag wip\", \"for jdoe\")"));
    c.group("IssueApplyArgs", first);
}

IssueApplyArgs IssueApplyArgs::from_matches(const Matches& m) {
    IssueApplyArgs r;
    r.issue_ids = m.texts("issue_ids");
    r.command = m.text("command");
    return r;
}

void IssueGetFieldArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("issue_id").require());
    c.arg(Arg::positional_arg("field").require().help_text(kFieldHelp));
    c.arg(Arg::flag("json").help_text("Emit JSON `{\"field\",\"value\",\"raw\",\"type\"}` instead of the bare value"));
    c.group("IssueGetFieldArgs", first);
}

IssueGetFieldArgs IssueGetFieldArgs::from_matches(const Matches& m) {
    IssueGetFieldArgs r;
    r.issue_id = m.text("issue_id");
    r.field = m.text("field");
    r.json = m.flag("json");
    return r;
}

void IssueSetFieldArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("issue_id").require());
    c.arg(Arg::positional_arg("field").require().help_text(kFieldHelp));
    c.arg(Arg::positional_arg("value").require().many().help_text(
        "New value; joined with spaces if multiple words (e.g. `Needs Review`)"));
    c.arg(Arg::flag("json").help_text(kEnvelopeHelp));
    c.group("IssueSetFieldArgs", first);
}

IssueSetFieldArgs IssueSetFieldArgs::from_matches(const Matches& m) {
    IssueSetFieldArgs r;
    r.issue_id = m.text("issue_id");
    r.field = m.text("field");
    r.value = m.texts("value");
    r.json = m.flag("json");
    return r;
}

void IssueSetStateArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("issue_id").require());
    c.arg(Arg::positional_arg("state").require().many());
    c.arg(Arg::flag("json").help_text(kEnvelopeHelp));
    c.group("IssueSetStateArgs", first);
}

IssueSetStateArgs IssueSetStateArgs::from_matches(const Matches& m) {
    IssueSetStateArgs r;
    r.issue_id = m.text("issue_id");
    r.state = m.texts("state");
    r.json = m.flag("json");
    return r;
}

void IssueSetEstimationArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("issue_id").require());
    c.arg(Arg::positional_arg("minutes", ValueType::U32).require());
    c.arg(Arg::flag("json").help_text(kEnvelopeHelp));
    c.group("IssueSetEstimationArgs", first);
}

IssueSetEstimationArgs IssueSetEstimationArgs::from_matches(const Matches& m) {
    IssueSetEstimationArgs r;
    r.issue_id = m.text("issue_id");
    r.minutes = m.u32("minutes");
    r.json = m.flag("json");
    return r;
}

void IssueDailySyncArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("issue_id").require());
    c.arg(Arg::option("minutes", ValueType::U32));
    c.arg(Arg::option("comment"));
    c.arg(Arg::option("state"));
    c.arg(Arg::option("work"));
    c.group("IssueDailySyncArgs", first);
}

IssueDailySyncArgs IssueDailySyncArgs::from_matches(const Matches& m) {
    IssueDailySyncArgs r;
    r.issue_id = m.text("issue_id");
    r.minutes = m.opt_u32("minutes");
    r.comment = m.opt_text("comment");
    r.state = m.opt_text("state");
    r.work = m.opt_text("work");
    return r;
}

void IssueCommands::declare(Command& issue) {
    auto leaf = [&issue](const char* name, const char* about, void (*declare_args)(Command&)) {
        Command c(name, about);
        declare_args(c);
        issue.subcommand(std::move(c));
    };
    auto group = [&issue](const char* name, const char* about, const char* group_id, void (*declare_subs)(Command&)) {
        Command c(name, about);
        c.require_subcommand();
        c.groups.push_back(ArgGroup{group_id, {}});
        declare_subs(c);
        issue.subcommand(std::move(c));
    };
    leaf("create", "Create a new issue", &IssueCreateArgs::declare);
    leaf("update", "Update an issue's top-level fields and custom fields", &IssueUpdateArgs::declare);
    leaf("delete", "Delete an issue", &IssueDeleteArgs::declare);
    leaf("comment", "Add a comment to an issue", &IssueCommentArgs::declare);
    leaf("inspect", "Inspect an issue (fields, comments, work items, sprints, links)", &IssueInspectArgs::declare);
    leaf("history", "Read an issue's activity stream (project moves, field changes, comments, ...)",
         &IssueHistoryArgs::declare);
    group("sprint", "Show or update sprint membership for an issue", "Sprint", &IssueSprintCommands::declare);
    group("tag", "Add or remove a tag on an issue", "Tag", &IssueTagCommands::declare);
    leaf("link", "Link or unlink an issue to another issue", &IssueLinkArgs::declare);
    leaf("unlink", "Remove a link from an issue", &IssueLinkArgs::declare);
    group("attachment", "Manage attachments on an issue", "Attachment", &IssueAttachmentCommands::declare);
    leaf("apply", "Apply a raw YouTrack command-language string to one or more issues", &IssueApplyArgs::declare);
    leaf("get-field", "Read a single custom field's current value", &IssueGetFieldArgs::declare);
    leaf("set-field", "Update an arbitrary enum custom field by name (mirrors set-state for non-State fields)",
         &IssueSetFieldArgs::declare);
    leaf("set-state", "Update the State custom field", &IssueSetStateArgs::declare);
    leaf("set-estimation", "Update the Estimation custom field (minutes)", &IssueSetEstimationArgs::declare);
    leaf("daily-sync", "Combined work / comment / state update in one call", &IssueDailySyncArgs::declare);
}

IssueCommands IssueCommands::from_matches(const Matches& issue) {
    auto [name, m] = issue.required_subcommand();
    if (name == "create") return {Create{IssueCreateArgs::from_matches(*m)}};
    if (name == "update") return {Update{IssueUpdateArgs::from_matches(*m)}};
    if (name == "delete") return {Delete{IssueDeleteArgs::from_matches(*m)}};
    if (name == "comment") return {Comment{IssueCommentArgs::from_matches(*m)}};
    if (name == "inspect") return {Inspect{IssueInspectArgs::from_matches(*m)}};
    if (name == "history") return {History{IssueHistoryArgs::from_matches(*m)}};
    if (name == "sprint") return {Sprint{IssueSprintCommands::from_matches(*m)}};
    if (name == "tag") return {Tag{IssueTagCommands::from_matches(*m)}};
    if (name == "link") return {Link{IssueLinkArgs::from_matches(*m)}};
    if (name == "unlink") return {Unlink{IssueLinkArgs::from_matches(*m)}};
    if (name == "attachment") return {Attachment{IssueAttachmentCommands::from_matches(*m)}};
    if (name == "apply") return {Apply{IssueApplyArgs::from_matches(*m)}};
    if (name == "get-field") return {GetField{IssueGetFieldArgs::from_matches(*m)}};
    if (name == "set-field") return {SetField{IssueSetFieldArgs::from_matches(*m)}};
    if (name == "set-state") return {SetState{IssueSetStateArgs::from_matches(*m)}};
    if (name == "set-estimation") return {SetEstimation{IssueSetEstimationArgs::from_matches(*m)}};
    if (name == "daily-sync") return {DailySync{IssueDailySyncArgs::from_matches(*m)}};
    fail_unknown_subcommand(name);
}

}  // namespace tolv::cli
