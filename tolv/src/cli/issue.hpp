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
    std::optional<std::string> description;
    std::optional<std::string> description_file;
    std::optional<std::string> issue_type;
    std::optional<std::string> assignee;
    bool json = false;
    static void declare(Command& c);
    static IssueCreateArgs from_matches(const Matches& m);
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
    static void declare(Command& c);
    static IssueUpdateArgs from_matches(const Matches& m);
};

struct IssueDeleteArgs {
    std::string issue_id;
    bool yes = false;
    static void declare(Command& c);
    static IssueDeleteArgs from_matches(const Matches& m);
};

struct IssueCommentArgs {
    std::string issue_id;
    std::vector<std::string> text;
    std::optional<std::string> comment_file;
    bool json = false;
    static void declare(Command& c);
    static IssueCommentArgs from_matches(const Matches& m);
};

struct IssueInspectArgs {
    std::string issue_id;
    bool json = false;
    static void declare(Command& c);
    static IssueInspectArgs from_matches(const Matches& m);
};

struct IssueHistoryArgs {
    std::string issue_id;
    std::vector<std::string> categories;
    std::optional<std::string> since;
    std::optional<std::string> until;
    std::uint64_t limit = 100;
    bool json = false;
    static void declare(Command& c);
    static IssueHistoryArgs from_matches(const Matches& m);
};

struct IssueSprintShowArgs {
    std::string issue_id;
    bool json = false;
    static void declare(Command& c);
    static IssueSprintShowArgs from_matches(const Matches& m);
};

struct IssueSprintSetArgs {
    std::vector<std::string> issue_ids;
    std::optional<std::string> board;
    std::optional<std::string> sprint;
    bool json = false;
    static void declare(Command& c);
    static IssueSprintSetArgs from_matches(const Matches& m);
};

struct IssueSprintCommands {
    struct Show : IssueSprintShowArgs {};
    struct Set : IssueSprintSetArgs {};
    std::variant<Show, Set> value;

    static void declare(Command& sprint);
    static IssueSprintCommands from_matches(const Matches& sprint);
    TOLV_CLI_VISIT
};

struct IssueTagAddArgs {
    std::string issue_id;
    std::string tag;
    bool json = false;
    static void declare(Command& c);
    static IssueTagAddArgs from_matches(const Matches& m);
};

struct IssueTagRemoveArgs {
    std::string issue_id;
    std::string tag;
    bool json = false;
    static void declare(Command& c);
    static IssueTagRemoveArgs from_matches(const Matches& m);
};

struct IssueTagCommands {
    struct Add : IssueTagAddArgs {};
    struct Remove : IssueTagRemoveArgs {};
    std::variant<Add, Remove> value;

    static void declare(Command& tag);
    static IssueTagCommands from_matches(const Matches& tag);
    TOLV_CLI_VISIT
};

// Serves both `issue link` and `issue unlink`.
struct IssueLinkArgs {
    std::string issue_id;
    std::string link_type = "relates";
    std::string target_id;
    bool json = false;
    static void declare(Command& c);
    static IssueLinkArgs from_matches(const Matches& m);
};

struct IssueAttachmentListArgs {
    std::string issue_id;
    bool json = false;
    static void declare(Command& c);
    static IssueAttachmentListArgs from_matches(const Matches& m);
};

struct IssueAttachmentAddArgs {
    std::string issue_id;
    std::filesystem::path file;
    static void declare(Command& c);
    static IssueAttachmentAddArgs from_matches(const Matches& m);
};

struct IssueAttachmentGetArgs {
    std::string issue_id;
    std::string name;
    std::optional<std::filesystem::path> output;
    static void declare(Command& c);
    static IssueAttachmentGetArgs from_matches(const Matches& m);
};

struct IssueAttachmentRemoveArgs {
    std::string issue_id;
    std::string attachment_id;
    static void declare(Command& c);
    static IssueAttachmentRemoveArgs from_matches(const Matches& m);
};

struct IssueAttachmentCommands {
    struct List : IssueAttachmentListArgs {};
    struct Add : IssueAttachmentAddArgs {};
    struct Get : IssueAttachmentGetArgs {};
    struct Remove : IssueAttachmentRemoveArgs {};
    std::variant<List, Add, Get, Remove> value;

    static void declare(Command& attachment);
    static IssueAttachmentCommands from_matches(const Matches& attachment);
    TOLV_CLI_VISIT
};

struct IssueApplyArgs {
    std::vector<std::string> issue_ids;
    std::string command;
    static void declare(Command& c);
    static IssueApplyArgs from_matches(const Matches& m);
};

struct IssueGetFieldArgs {
    std::string issue_id;
    std::string field;
    bool json = false;
    static void declare(Command& c);
    static IssueGetFieldArgs from_matches(const Matches& m);
};

struct IssueSetFieldArgs {
    std::string issue_id;
    std::string field;
    std::vector<std::string> value;
    bool json = false;
    static void declare(Command& c);
    static IssueSetFieldArgs from_matches(const Matches& m);
};

struct IssueSetStateArgs {
    std::string issue_id;
    std::vector<std::string> state;
    bool json = false;
    static void declare(Command& c);
    static IssueSetStateArgs from_matches(const Matches& m);
};

struct IssueSetEstimationArgs {
    std::string issue_id;
    std::uint32_t minutes = 0;
    bool json = false;
    static void declare(Command& c);
    static IssueSetEstimationArgs from_matches(const Matches& m);
};

struct IssueDailySyncArgs {
    std::string issue_id;
    std::optional<std::uint32_t> minutes;
    std::optional<std::string> comment;
    std::optional<std::string> state;
    std::optional<std::string> work;
    static void declare(Command& c);
    static IssueDailySyncArgs from_matches(const Matches& m);
};

struct IssueCommands {
    struct Create : IssueCreateArgs {};
    struct Update : IssueUpdateArgs {};
    struct Delete : IssueDeleteArgs {};
    struct Comment : IssueCommentArgs {};
    struct Inspect : IssueInspectArgs {};
    struct History : IssueHistoryArgs {};
    struct Sprint {
        IssueSprintCommands subcommand;
    };
    struct Tag {
        IssueTagCommands subcommand;
    };
    struct Link : IssueLinkArgs {};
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

    static void declare(Command& issue);
    static IssueCommands from_matches(const Matches& issue);
    TOLV_CLI_VISIT
};

}  // namespace tolv::cli
