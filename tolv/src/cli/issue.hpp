/*
 * Declares the argument records that the `issue` subcommands fill, plus the command structs that
 * tie them into a tree. Each leaf record holds one member per argument and a static bindings()
 * defined in issue.cpp. Each Commands struct holds a std::variant with one alternative per
 * subcommand and a subcommands tuple that names those alternatives in the same order. Alternatives
 * are empty structs deriving from a record, which gives each subcommand its own type even when two
 * share a record.
 */
#pragma once
// Argument records of the `issue` subcommands.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/general.hpp"

namespace tolv::cli {

struct IssueCreateArgs {
    std::string project;
    std::string summary;
    // Tied to description_file through the conflicts binding.
    std::optional<std::string> description;
    // Kept as text, not a path.
    std::optional<std::string> description_file;
    std::optional<std::string> issue_type;
    std::optional<std::string> assignee;
    bool json = false;
    static Bindings<IssueCreateArgs> bindings();
};

struct IssueUpdateArgs {
    std::string issue_id;
    std::optional<std::string> summary;
    std::optional<std::string> description;
    std::optional<std::string> description_file;
    std::optional<std::string> state;
    std::optional<std::string> priority;
    std::optional<std::string> issue_type;
    std::optional<std::string> assignee;
    bool json = false;
    static Bindings<IssueUpdateArgs> bindings();
};

struct IssueDeleteArgs {
    std::string issue_id;
    bool yes = false;
    static Bindings<IssueDeleteArgs> bindings();
};

struct IssueCommentArgs {
    std::string issue_id;
    // One entry per positional word; left empty when comment_file is used instead.
    std::vector<std::string> text;
    std::optional<std::string> comment_file;
    bool json = false;
    static Bindings<IssueCommentArgs> bindings();
};

struct IssueInspectArgs {
    std::string issue_id;
    bool json = false;
    static Bindings<IssueInspectArgs> bindings();
};

struct IssueHistoryArgs {
    std::string issue_id;
    // One entry per --category occurrence; empty when none was passed.
    std::vector<std::string> categories;
    std::optional<std::string> since;
    std::optional<std::string> until;
    // Initial value 100; the binding does not require --limit.
    std::uint64_t limit = 100;
    bool json = false;
    static Bindings<IssueHistoryArgs> bindings();
};

struct IssueSprintShowArgs {
    std::string issue_id;
    bool json = false;
    static Bindings<IssueSprintShowArgs> bindings();
};

struct IssueSprintSetArgs {
    // Filled from the required issue_ids positional, which may hold several ids.
    std::vector<std::string> issue_ids;
    std::optional<std::string> board;
    std::optional<std::string> sprint;
    bool json = false;
    static Bindings<IssueSprintSetArgs> bindings();
};

// Nested group for `issue sprint`; value holds whichever of show or set was chosen.
struct IssueSprintCommands {
    // Empty derived types, so each subcommand is its own variant alternative.
    struct Show : IssueSprintShowArgs {};
    struct Set : IssueSprintSetArgs {};
    std::variant<Show, Set> value;

    static constexpr auto subcommands = std::make_tuple(
        sub<Show>("show", "Show sprints an issue belongs to"),
        sub<Set>("set", "Assign one or more issues to a sprint"));
};

struct IssueTagAddArgs {
    std::string issue_id;
    std::string tag;
    bool json = false;
    static Bindings<IssueTagAddArgs> bindings();
};

struct IssueTagRemoveArgs {
    std::string issue_id;
    std::string tag;
    bool json = false;
    static Bindings<IssueTagRemoveArgs> bindings();
};

// Nested group for `issue tag`, with the same shape as the sprint group.
struct IssueTagCommands {
    struct Add : IssueTagAddArgs {};
    struct Remove : IssueTagRemoveArgs {};
    std::variant<Add, Remove> value;

    static constexpr auto subcommands = std::make_tuple(
        sub<Add>("add", "Add a tag (creates the tag if it does not exist)"),
        sub<Remove>("remove", "Remove a tag from the issue"));
};

// Serves both `issue link` and `issue unlink`.
struct IssueLinkArgs {
    std::string issue_id;
    // Initial value "relates"; the --type binding does not require a value.
    std::string link_type = "relates";
    std::string target_id;
    bool json = false;
    static Bindings<IssueLinkArgs> bindings();
};

struct IssueAttachmentListArgs {
    std::string issue_id;
    bool json = false;
    static Bindings<IssueAttachmentListArgs> bindings();
};

struct IssueAttachmentAddArgs {
    std::string issue_id;
    // Stored as std::filesystem::path, which Matches::path can produce directly.
    std::filesystem::path file;
    static Bindings<IssueAttachmentAddArgs> bindings();
};

struct IssueAttachmentGetArgs {
    std::string issue_id;
    std::string name;
    // Stays unset when --output is absent.
    std::optional<std::filesystem::path> output;
    static Bindings<IssueAttachmentGetArgs> bindings();
};

struct IssueAttachmentRemoveArgs {
    std::string issue_id;
    std::string attachment_id;
    static Bindings<IssueAttachmentRemoveArgs> bindings();
};

// Four alternatives and four tuple entries, kept in the same order.
struct IssueAttachmentCommands {
    struct List : IssueAttachmentListArgs {};
    struct Add : IssueAttachmentAddArgs {};
    struct Get : IssueAttachmentGetArgs {};
    struct Remove : IssueAttachmentRemoveArgs {};
    std::variant<List, Add, Get, Remove> value;

    static constexpr auto subcommands = std::make_tuple(
        sub<List>("list", "List attachments on an issue"),
        sub<Add>("add", "Upload a local file as an attachment"),
        sub<Get>("get", "Download an attachment by name to a local file or directory"),
        sub<Remove>("remove", "Delete an attachment by id"));
};

struct IssueApplyArgs {
    std::vector<std::string> issue_ids;
    std::string command;
    static Bindings<IssueApplyArgs> bindings();
};

struct IssueGetFieldArgs {
    std::string issue_id;
    std::string field;
    bool json = false;
    static Bindings<IssueGetFieldArgs> bindings();
};

struct IssueSetFieldArgs {
    std::string issue_id;
    std::string field;
    // One entry per word of the value positional.
    std::vector<std::string> value;
    bool json = false;
    static Bindings<IssueSetFieldArgs> bindings();
};

struct IssueSetStateArgs {
    std::string issue_id;
    // One entry per word of the state positional.
    std::vector<std::string> state;
    bool json = false;
    static Bindings<IssueSetStateArgs> bindings();
};

struct IssueSetEstimationArgs {
    std::string issue_id;
    // Initial value 0; the binding requires the positional, so the value normally comes from the
    // command line.
    std::uint32_t minutes = 0;
    bool json = false;
    static Bindings<IssueSetEstimationArgs> bindings();
};

struct IssueDailySyncArgs {
    std::string issue_id;
    // Optional so that an absent --minutes differs from 0.
    std::optional<std::uint32_t> minutes;
    std::optional<std::string> comment;
    std::optional<std::string> state;
    std::optional<std::string> work;
    static Bindings<IssueDailySyncArgs> bindings();
};

// Top-level `issue` group: 17 variant alternatives and 17 subcommands entries, in the same order.
struct IssueCommands {
    struct Create : IssueCreateArgs {};
    struct Update : IssueUpdateArgs {};
    struct Delete : IssueDeleteArgs {};
    struct Comment : IssueCommentArgs {};
    struct Inspect : IssueInspectArgs {};
    struct History : IssueHistoryArgs {};
    // Sprint, Tag and Attachment hold a nested command group in `subcommand` instead of deriving
    // from a record, which adds a second level to the tree.
    struct Sprint {
        IssueSprintCommands subcommand;
    };
    struct Tag {
        IssueTagCommands subcommand;
    };
    struct Link : IssueLinkArgs {};
    // Link and Unlink derive from the same record but are separate types, so the variant can still
    // hold and tell apart either one.
    struct Unlink : IssueLinkArgs {};
    struct Attachment {
        IssueAttachmentCommands subcommand;
    };
    struct Apply : IssueApplyArgs {};
    struct GetField : IssueGetFieldArgs {};
    struct SetField : IssueSetFieldArgs {};
    struct SetState : IssueSetStateArgs {};
    struct SetEstimation : IssueSetEstimationArgs {};
    struct DailySync : IssueDailySyncArgs {};
    std::variant<Create, Update, Delete, Comment, Inspect, History, Sprint, Tag, Link, Unlink, Attachment, Apply,
                 GetField, SetField, SetState, SetEstimation, DailySync>
        value;

    // These names are what users type. A new subcommand needs both a variant alternative and an
    // entry here at the same position.
    static constexpr auto subcommands = std::make_tuple(
        sub<Create>("create", "Create a new issue"),
        sub<Update>("update", "Update an issue's top-level fields and custom fields"),
        sub<Delete>("delete", "Delete an issue"),
        sub<Comment>("comment", "Add a comment to an issue"),
        sub<Inspect>("inspect", "Inspect an issue (fields, comments, work items, sprints, links)"),
        sub<History>("history", "Read an issue's activity stream (project moves, field changes, comments, ...)"),
        sub<Sprint>("sprint", "Show or update sprint membership for an issue"),
        sub<Tag>("tag", "Add or remove a tag on an issue"),
        sub<Link>("link", "Link or unlink an issue to another issue"),
        sub<Unlink>("unlink", "Remove a link from an issue"),
        sub<Attachment>("attachment", "Manage attachments on an issue"),
        sub<Apply>("apply", "Apply a raw YouTrack command-language string to one or more issues"),
        sub<GetField>("get-field", "Read a single custom field's current value"),
        sub<SetField>("set-field", "Update an arbitrary enum custom field by name (mirrors set-state for non-State fields)"),
        sub<SetState>("set-state", "Update the State custom field"),
        sub<SetEstimation>("set-estimation", "Update the Estimation custom field (minutes)"),
        sub<DailySync>("daily-sync", "Combined work / comment / state update in one call"));
};

}  // namespace tolv::cli
