/*
 * Declares how each project subcommand's argument record is filled from the command line. Every
 * bindings() returns a list that pairs a field of the record with an Arg describing a positional,
 * an option or a flag. require() marks what must be given, and help_text gives the description.
 * Records that share a description use one of the constants below, so their help reads alike.
 * Nothing here parses: the bindings are only data for the generic parser.
 */
#include "cli/project.hpp"

namespace tolv::cli {

namespace {

// Shared by vcs show, update and delete, whose `id` names a processor on the server.
constexpr const char* kProcessorIdHelp = "Server-side processor id (from `vcs list`)";
// Shared by vcs add, update and delete, the three subcommands that change a processor.
constexpr const char* kConfirmationHelp = "Emit JSON instead of a one-line confirmation";

}  // namespace

Bindings<ProjectListArgs> ProjectListArgs::bindings() {
    using R = ProjectListArgs;
    return {
        bind(&R::json, Arg::flag("json").help_text("Emit JSON instead of a table")),
    };
}

Bindings<ProjectShowArgs> ProjectShowArgs::bindings() {
    using R = ProjectShowArgs;
    return {
        bind(&R::short_name, Arg::positional_arg("short_name").require()),
        bind(&R::json, Arg::flag("json").help_text("Emit JSON instead of a key-value listing")),
    };
}

Bindings<ProjectStatesArgs> ProjectStatesArgs::bindings() {
    using R = ProjectStatesArgs;
    return {
        bind(&R::short_name, Arg::positional_arg("short_name").require()),
        bind(&R::json, Arg::flag("json").help_text("Emit JSON instead of a list")),
    };
}

Bindings<ProjectVcsListArgs> ProjectVcsListArgs::bindings() {
    using R = ProjectVcsListArgs;
    return {
        bind(&R::short_name, Arg::positional_arg("short_name").require()),
        bind(&R::enabled_only, Arg::flag("enabled_only").help_text("Hide disabled processors (default: show all)")),
        bind(&R::json, Arg::flag("json").help_text("Emit JSON instead of a table")),
    };
}

Bindings<ProjectVcsShowArgs> ProjectVcsShowArgs::bindings() {
    using R = ProjectVcsShowArgs;
    return {
        bind(&R::short_name, Arg::positional_arg("short_name").require()),
        bind(&R::id, Arg::positional_arg("id").require().help_text(kProcessorIdHelp)),
        bind(&R::json, Arg::flag("json").help_text("Emit JSON instead of a key-value listing")),
    };
}

Bindings<ProjectVcsAddArgs> ProjectVcsAddArgs::bindings() {
    using R = ProjectVcsAddArgs;
    // server and path are required options, while branch_spec is optional and lands in an optional
    // field, so an absent value stays distinct from an empty one.
    return {
        bind(&R::short_name, Arg::positional_arg("short_name").require()),
        bind(&R::server,
             Arg::option("server").require().help_text("URL of an existing globally-configured VCS server")),
        bind(&R::path, Arg::option("path").require().help_text("Repository path (e.g. owner/repo)")),
        bind(&R::branch_spec, Arg::option("branch_spec").help_text("Branch specification (e.g. \"+:refs/heads/*\")")),
        bind(&R::disabled, Arg::flag("disabled").help_text("Create the processor disabled (default: enabled)")),
        bind(&R::json, Arg::flag("json").help_text(kConfirmationHelp)),
    };
}

Bindings<ProjectVcsUpdateArgs> ProjectVcsUpdateArgs::bindings() {
    using R = ProjectVcsUpdateArgs;
    // None of the changeable settings here is required, so a call may name any subset of them.
    // `enabled` is an option that takes a value rather than a flag, and its field is an optional
    // bool, so leaving it out differs from giving false.
    return {
        bind(&R::short_name, Arg::positional_arg("short_name").require()),
        bind(&R::id, Arg::positional_arg("id").require().help_text(kProcessorIdHelp)),
        bind(&R::enabled, Arg::option("enabled")
                              .help_text("Toggle whether the processor is enabled")),
        bind(&R::path, Arg::option("path").help_text("New repository path")),
        bind(&R::branch_spec, Arg::option("branch_spec").help_text("New branch specification")),
        bind(&R::json, Arg::flag("json").help_text(kConfirmationHelp)),
    };
}

Bindings<ProjectVcsDeleteArgs> ProjectVcsDeleteArgs::bindings() {
    using R = ProjectVcsDeleteArgs;
    return {
        bind(&R::short_name, Arg::positional_arg("short_name").require()),
        bind(&R::id, Arg::positional_arg("id").require().help_text(kProcessorIdHelp)),
        bind(&R::json, Arg::flag("json").help_text(kConfirmationHelp)),
    };
}

}  // namespace tolv::cli
