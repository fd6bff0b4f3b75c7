/*
 * Defines, for each `issue` subcommand record, the list that ties its members to argument
 * descriptions. Each list says which inputs are positional and which are options or flags, which
 * are required, which conflict, and what help text they show. Each bindings() builds a fresh list
 * from the Arg builder chain and names each argument by an id that matches the member it fills.
 * The tag add and remove records share one template because their members have identical names.
 */
#include "cli/issue.hpp"

namespace tolv::cli {

namespace {

// Shared help text for --json on the commands that make a change (comment, sprint set, tag, link,
// set-field, set-state, set-estimation), so their wording stays identical; read-only commands give
// their own texts.
constexpr const char* kEnvelopeHelp = "Emit a JSON envelope describing the action instead of a status line";
// Used for the `field` positional of both get-field and set-field, so the quoting advice reads the
// same in both help pages.
constexpr const char* kFieldHelp =
    "Custom field name (case-sensitive, quote when it contains spaces, e.g. \"AI Agent\")";

}  // namespace

// Project and summary are the only required inputs; every other member is optional. Binding
// description_file with conflicts("description") ties the two description sources together so they
// are not both taken.
Bindings<IssueCreateArgs> IssueCreateArgs::bindings() {
    using R = IssueCreateArgs;
    // The id `issue_type` names the member, while long_("type") gives the option the long name
    // `type`, so the id and the spelling users type can differ.
    return {
        bind(&R::project,
             Arg::option("project").require().help_text("Project short name (e.g. \"ABC\" for ABC-123 issues)")),
        bind(&R::summary, Arg::option("summary").require().help_text("Issue summary (title)")),
        bind(&R::description,
             Arg::option("description").help_text("Long description (Markdown supported by YouTrack)")),
        bind(&R::description_file,
             Arg::option("description_file")
                 .conflicts("description")
                 .help_text("Read the description from a file (\"-\" for stdin); conflicts with --description")),
        bind(&R::issue_type,
             Arg::option("issue_type").long_("type").help_text("Type custom field value (e.g. Bug, Task, Feature)")),
        bind(&R::assignee, Arg::option("assignee").help_text("Assignee login")),
        bind(&R::json, Arg::flag("json").help_text("Emit JSON instead of a one-line summary")),
    };
}

// issue_id is the one required input, taken as a positional; every other binding is an optional
// replacement, so these bindings accept a call that carries only the id.
Bindings<IssueUpdateArgs> IssueUpdateArgs::bindings() {
    using R = IssueUpdateArgs;
    return {
        bind(&R::issue_id, Arg::positional_arg("issue_id").require()),
        bind(&R::summary, Arg::option("summary").help_text("Replace the summary (title)")),
        bind(&R::description, Arg::option("description").help_text("Replace the description (Markdown supported)")),
        bind(&R::description_file,
             Arg::option("description_file")
                 .conflicts("description")
                 .help_text("Read the new description from a file (\"-\" for stdin); conflicts with --description")),
        bind(&R::state,
             Arg::option("state").help_text("Set the State via the YouTrack command language (e.g. \"In Progress\")")),
        bind(&R::priority, Arg::option("priority").help_text("Set Priority")),
        bind(&R::issue_type, Arg::option("issue_type").long_("type").help_text("Set Type")),
        bind(&R::assignee, Arg::option("assignee").help_text("Set Assignee login (or \"me\", \"unassigned\")")),
        bind(&R::json, Arg::flag("json").help_text("Emit JSON instead of a one-line confirmation")),
    };
}

// The `yes` flag also gets the short form -y, so `-y` and `--yes` fill the same member.
Bindings<IssueDeleteArgs> IssueDeleteArgs::bindings() {
    using R = IssueDeleteArgs;
    return {
        bind(&R::issue_id, Arg::positional_arg("issue_id").require()),
        bind(&R::yes, Arg::flag("yes").short_('y').help_text("Skip the confirmation prompt")),
    };
}

// The text positional fills a vector member, so it can take several words. comment_file conflicts
// with that positional through its id "text". Neither is required, so these bindings accept a call
// that has neither.
Bindings<IssueCommentArgs> IssueCommentArgs::bindings() {
    using R = IssueCommentArgs;
    return {
        bind(&R::issue_id, Arg::positional_arg("issue_id").require()),
        bind(&R::text, Arg::positional_arg("text")),
        bind(&R::comment_file,
             Arg::option("comment_file")
                 .conflicts("text")
                 .help_text("Read the comment body from a file (\"-\" for stdin); conflicts with the positional text")),
        bind(&R::json, Arg::flag("json").help_text(kEnvelopeHelp)),
    };
}

// Read-only command: a required issue id and a --json flag with its own help text.
Bindings<IssueInspectArgs> IssueInspectArgs::bindings() {
    using R = IssueInspectArgs;
    return {
        bind(&R::issue_id, Arg::positional_arg("issue_id").require()),
        bind(&R::json, Arg::flag("json").help_text("Emit JSON instead of a formatted summary")),
    };
}

// categories uses Arg::repeated with the long name `category`, so each --category occurrence is
// meant to add one entry. limit is not required, and the record's initializer is 100. since and
// until stay raw text, and nothing in these bindings checks the YYYY-MM-DD form.
Bindings<IssueHistoryArgs> IssueHistoryArgs::bindings() {
    using R = IssueHistoryArgs;
    return {
        bind(&R::issue_id, Arg::positional_arg("issue_id").require()),
        bind(&R::categories,
             Arg::repeated("categories")
                 .long_("category")
                 .help_text("YouTrack activity category id, repeatable. Common values: `CustomFieldCategory`, "
                            "`IssueProjectCategory`, `CommentsCategory`, `TagsCategory`, `LinksCategory`, "
                            "`SprintCategory`. Default: a curated set covering creation, field/summary/description/"
                            "project changes, comments, links, tags, sprints, attachments, and work items. The "
                            "YouTrack API rejects an empty `categories=` filter, so this default is required rather "
                            "than optional")),
        bind(&R::since, Arg::option("since").help_text("Lower bound (inclusive) as `YYYY-MM-DD` UTC")),
        bind(&R::until, Arg::option("until").help_text("Upper bound (exclusive) as `YYYY-MM-DD` UTC")),
        bind(&R::limit, Arg::option("limit").help_text("Cap the number of activities returned across pagination")),
        bind(&R::json, Arg::flag("json").help_text("Emit the deserialized array as JSON instead of a table")),
    };
}

// Same shape as inspect: one required issue id plus --json.
Bindings<IssueSprintShowArgs> IssueSprintShowArgs::bindings() {
    using R = IssueSprintShowArgs;
    return {
        bind(&R::issue_id, Arg::positional_arg("issue_id").require()),
        bind(&R::json, Arg::flag("json").help_text("Emit JSON instead of a marker-list")),
    };
}

// issue_ids is a required positional bound to a vector, so several ids can follow each other.
// board and sprint are optional, and these bindings do no config fallback of their own.
Bindings<IssueSprintSetArgs> IssueSprintSetArgs::bindings() {
    using R = IssueSprintSetArgs;
    return {
        bind(&R::issue_ids, Arg::positional_arg("issue_ids").require()),
        bind(&R::board, Arg::option("board").help_text("Board name (defaults to the `board` config value)")),
        bind(&R::sprint, Arg::option("sprint").help_text(
                             "Sprint name (defaults to `default_sprint` config, then the board's current sprint)")),
        bind(&R::json, Arg::flag("json").help_text(kEnvelopeHelp)),
    };
}

namespace {

// Builds the bindings for any record R that has issue_id, tag and json members. Both tag records
// qualify, so add and remove accept identical arguments. Its anonymous namespace keeps it visible
// only in this file.
template <class R>
Bindings<R> tag_bindings() {
    return {
        bind(&R::issue_id, Arg::positional_arg("issue_id").require()),
        bind(&R::tag, Arg::positional_arg("tag").require()),
        bind(&R::json, Arg::flag("json").help_text(kEnvelopeHelp)),
    };
}

}  // namespace

// Both tag commands delegate to the shared template instead of repeating the list; a change there
// affects both.
Bindings<IssueTagAddArgs> IssueTagAddArgs::bindings() { return tag_bindings<IssueTagAddArgs>(); }
Bindings<IssueTagRemoveArgs> IssueTagRemoveArgs::bindings() { return tag_bindings<IssueTagRemoveArgs>(); }

// Shared by link and unlink, since both subcommand types derive from IssueLinkArgs. link_type is
// an optional option spelled `type`, and the record's initializer is "relates". Of the two
// positionals, the source issue is listed before the target.
Bindings<IssueLinkArgs> IssueLinkArgs::bindings() {
    using R = IssueLinkArgs;
    return {
        bind(&R::issue_id, Arg::positional_arg("issue_id").require().help_text("Source issue")),
        bind(&R::link_type, Arg::option("link_type")
                                .long_("type")
                                .help_text("Link type (e.g. \"relates\", \"depends on\", \"subtask of\")")),
        bind(&R::target_id, Arg::positional_arg("target_id").require().help_text("Target issue id")),
        bind(&R::json, Arg::flag("json").help_text(kEnvelopeHelp)),
    };
}

// Read-only listing: a required issue id and a --json flag.
Bindings<IssueAttachmentListArgs> IssueAttachmentListArgs::bindings() {
    using R = IssueAttachmentListArgs;
    return {
        bind(&R::issue_id, Arg::positional_arg("issue_id").require()),
        bind(&R::json, Arg::flag("json").help_text("Emit JSON instead of a table")),
    };
}

// Both the issue and the file are required positionals; file fills a std::filesystem::path member.
Bindings<IssueAttachmentAddArgs> IssueAttachmentAddArgs::bindings() {
    using R = IssueAttachmentAddArgs;
    return {
        bind(&R::issue_id, Arg::positional_arg("issue_id").require()),
        bind(&R::file, Arg::positional_arg("file").require().help_text("Local file path to upload")),
    };
}

// The attachment is addressed by its name here, while remove uses its id. output is optional, and
// these bindings only record it.
Bindings<IssueAttachmentGetArgs> IssueAttachmentGetArgs::bindings() {
    using R = IssueAttachmentGetArgs;
    return {
        bind(&R::issue_id, Arg::positional_arg("issue_id").require()),
        bind(&R::name,
             Arg::positional_arg("name").require().help_text("Attachment filename (as shown by `attachment list`)")),
        bind(&R::output,
             Arg::option("output").help_text("Destination path; defaults to `./<name>` in the current directory")),
    };
}

// Both positionals are required; the attachment is named by id, not by file name.
Bindings<IssueAttachmentRemoveArgs> IssueAttachmentRemoveArgs::bindings() {
    using R = IssueAttachmentRemoveArgs;
    return {
        bind(&R::issue_id, Arg::positional_arg("issue_id").require()),
        bind(&R::attachment_id,
             Arg::positional_arg("attachment_id").require().help_text("Attachment id (from `attachment list`)")),
    };
}

// Both inputs are required: the ids positional, bound to a vector, and the command option, which
// also has the short form -c, e.g. `tolv issue apply ABC-1 ABC-2 -c "state Done"`.
Bindings<IssueApplyArgs> IssueApplyArgs::bindings() {
    using R = IssueApplyArgs;
    return {
        bind(&R::issue_ids, Arg::positional_arg("issue_ids").require().help_text("One or more issue ids")),
        bind(&R::command, Arg::option("command").short_('c').require().help_text(
                              "Raw YouTrack command-language string (e.g. \"state Done\", \"tag wip\", \"for jdoe\")")),
    };
}

// Both positionals are required, issue first and field second; --json switches the output shape.
Bindings<IssueGetFieldArgs> IssueGetFieldArgs::bindings() {
    using R = IssueGetFieldArgs;
    return {
        bind(&R::issue_id, Arg::positional_arg("issue_id").require()),
        bind(&R::field, Arg::positional_arg("field").require().help_text(kFieldHelp)),
        bind(&R::json, Arg::flag("json").help_text(
                           "Emit JSON `{\"field\",\"value\",\"raw\",\"type\"}` instead of the bare value")),
    };
}

// value binds to a vector, so a value typed as several unquoted words can arrive as several
// entries, e.g. `Needs Review` as {"Needs", "Review"}.
Bindings<IssueSetFieldArgs> IssueSetFieldArgs::bindings() {
    using R = IssueSetFieldArgs;
    return {
        bind(&R::issue_id, Arg::positional_arg("issue_id").require()),
        bind(&R::field, Arg::positional_arg("field").require().help_text(kFieldHelp)),
        bind(&R::value, Arg::positional_arg("value").require().help_text(
                            "New value; joined with spaces if multiple words (e.g. `Needs Review`)")),
        bind(&R::json, Arg::flag("json").help_text(kEnvelopeHelp)),
    };
}

// state is bound to a vector as well, so a multi-word state can be given as separate words.
Bindings<IssueSetStateArgs> IssueSetStateArgs::bindings() {
    using R = IssueSetStateArgs;
    return {
        bind(&R::issue_id, Arg::positional_arg("issue_id").require()),
        bind(&R::state, Arg::positional_arg("state").require()),
        bind(&R::json, Arg::flag("json").help_text(kEnvelopeHelp)),
    };
}

// minutes fills a std::uint32_t member. When it is read through Matches::u32, its text must parse
// within 0..=4294967295.
Bindings<IssueSetEstimationArgs> IssueSetEstimationArgs::bindings() {
    using R = IssueSetEstimationArgs;
    return {
        bind(&R::issue_id, Arg::positional_arg("issue_id").require()),
        bind(&R::minutes, Arg::positional_arg("minutes").require()),
        bind(&R::json, Arg::flag("json").help_text(kEnvelopeHelp)),
    };
}

// Every input except the issue id is optional and has no help text. minutes is an optional uint32,
// so an absent value stays distinct from an explicit 0.
Bindings<IssueDailySyncArgs> IssueDailySyncArgs::bindings() {
    using R = IssueDailySyncArgs;
    return {
        bind(&R::issue_id, Arg::positional_arg("issue_id").require()),
        bind(&R::minutes, Arg::option("minutes")),
        bind(&R::comment, Arg::option("comment")),
        bind(&R::state, Arg::option("state")),
        bind(&R::work, Arg::option("work")),
    };
}

}  // namespace tolv::cli
