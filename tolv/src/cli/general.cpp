/*
 * Defines, for each argument record of the general commands, the list of `Arg` descriptions bound
 * to its fields, plus the value tables of the two enumerations that are parsed from text. Each
 * `bindings` function builds a new list on every call. Name, short and long forms, requirement,
 * conflicts, visibility and help text are set by chaining calls on the `Arg` builder. The
 * `choices` tables are static constexpr arrays; `all_shells` derives its list from the shell
 * table.
 */
#include "cli/general.hpp"

#include <array>

namespace tolv::cli {

namespace {

// Shared help text for `--json` flags whose plain output is a table. Commands whose plain output
// is a confirmation, summary or listing pass their own text instead.
constexpr const char* kJsonTable = "Emit JSON instead of a table";

}  // namespace

// ---- auth -------------------------------------------------------------------------------

Bindings<AuthLoginArgs> AuthLoginArgs::bindings() {
    using R = AuthLoginArgs;
    // Required, so `auth login` without the base URL option is a usage error.
    return {bind(&R::base_url, Arg::option("base_url").require().help_text(
                                   "Base URL of the YouTrack instance (e.g. https://acme.youtrack.cloud)"))};
}

Bindings<AuthListArgs> AuthListArgs::bindings() {
    return {bind(&AuthListArgs::json, Arg::flag("json").help_text(kJsonTable))};
}

Bindings<AuthUseArgs> AuthUseArgs::bindings() {
    // A required positional: `auth use` cannot run without an instance name.
    return {bind(&AuthUseArgs::name, Arg::positional_arg("name").require())};
}

Bindings<AuthLogoutArgs> AuthLogoutArgs::bindings() {
    using R = AuthLogoutArgs;
    // The name is optional and lands in an optional field, so leaving it out differs from giving
    // an empty name.
    return {
        bind(&R::name, Arg::positional_arg("name").help_text("Instance name to remove (defaults to the active one)")),
        bind(&R::force, Arg::flag("force").help_text("Allow removing the default instance")),
    };
}

Bindings<AuthVerifyArgs> AuthVerifyArgs::bindings() {
    return {bind(&AuthVerifyArgs::json, Arg::flag("json").help_text("Emit JSON instead of a one-line confirmation"))};
}

// ---- list -------------------------------------------------------------------------------

std::span<const Choice<ListGroupBy>> choices(ListGroupBy) {
    // `Project` comes first, which matches the default in `ListArgs`. Unlike the shell table, each
    // value here carries its own help text.
    static constexpr std::array<Choice<ListGroupBy>, 2> table{{
        {ListGroupBy::Project, "project", "Group rows by project (extracted from the issue id prefix). Default"},
        {ListGroupBy::None, "none", "Preserve the server's response order; no grouping"},
    }};
    return table;
}

std::string_view value_name(ListGroupBy v) { return choice_name(v); }

Bindings<ListArgs> ListArgs::bindings() {
    using R = ListArgs;
    // `issue_type` is exposed as `--type`/`-t` rather than under its field name. The query option
    // conflicts with the three structured filters, so combining them fails to parse instead of one
    // silently overriding the others. `all` is hidden from help and usage, and it conflicts with
    // `top` and `skip`. `top` and `skip` land in optional fields, so leaving them out is distinct
    // from passing zero.
    return {
        bind(&R::sprint, Arg::option("sprint").short_('s').help_text("Sprint name to filter by")),
        bind(&R::assignee, Arg::option("assignee").short_('a').help_text(
                               "Assignee filter (\"me\", \"unassigned\", or a username)")),
        bind(&R::issue_type,
             Arg::option("issue_type").long_("type").short_('t').help_text("Issue type filter (e.g. Bug, Task)")),
        bind(&R::query, Arg::option("query")
                            .short_('q')
                            .conflicts("sprint")
                            .conflicts("assignee")
                            .conflicts("issue_type")
                            .help_text("Raw YouTrack search query (bypasses --sprint / --assignee / --type)")),
        bind(&R::top,
             Arg::option("top").help_text(
                 "Return at most this many issues in a single request (disables auto-pagination)")),
        bind(&R::skip,
             Arg::option("skip").help_text("Skip this many issues before returning the page (disables auto-pagination)")),
        bind(&R::all, Arg::flag("all").hide().conflicts("top").conflicts("skip").help_text(
                          "No-op: auto-pagination is now the default. Kept for backwards compatibility")),
        bind(&R::include_resolved,
             Arg::flag("include_resolved")
                 .help_text("Include resolved (closed) issues. Default hides them via the `#Unresolved` filter")),
        bind(&R::group_by,
             Arg::option("group_by").help_text("Group rows by the given key before rendering. Default groups by project")),
        bind(&R::custom_fields,
             Arg::flag("custom_fields")
                 .help_text("In --json output, also include the raw `customFields` array per issue. Custom fields are "
                            "always emitted as flattened top-level keys; this flag adds the original array on top, it "
                            "does not replace the flattened keys")),
        bind(&R::json, Arg::flag("json").help_text(kJsonTable)),
    };
}

// ---- board ------------------------------------------------------------------------------

Bindings<BoardListArgs> BoardListArgs::bindings() {
    return {bind(&BoardListArgs::json, Arg::flag("json").help_text(kJsonTable))};
}

// ---- config -----------------------------------------------------------------------------

Bindings<ConfigSetArgs> ConfigSetArgs::bindings() {
    using R = ConfigSetArgs;
    // Both positionals are required and bound in this order, which is also the order the usage
    // line shows them in.
    return {
        bind(&R::key, Arg::positional_arg("key").require()),
        bind(&R::value, Arg::positional_arg("value").require()),
    };
}

// ---- user -------------------------------------------------------------------------------

Bindings<UserMeArgs> UserMeArgs::bindings() {
    return {bind(&UserMeArgs::json, Arg::flag("json").help_text("Emit JSON instead of a one-line summary"))};
}

Bindings<UserListArgs> UserListArgs::bindings() {
    using R = UserListArgs;
    // Unlike the optional `top` of `list` and `search`, this record's `top` starts at 50.
    return {
        bind(&R::query,
             Arg::option("query").help_text("Optional case-insensitive substring filter on login or full name")),
        bind(&R::top, Arg::option("top").help_text("Maximum number of users to return")),
        bind(&R::json, Arg::flag("json").help_text(kJsonTable)),
    };
}

Bindings<UserShowArgs> UserShowArgs::bindings() {
    using R = UserShowArgs;
    return {
        bind(&R::login, Arg::positional_arg("login").require()),
        bind(&R::json, Arg::flag("json").help_text("Emit JSON instead of a key-value listing")),
    };
}

// ---- open, search -----------------------------------------------------------------------

Bindings<OpenArgs> OpenArgs::bindings() {
    using R = OpenArgs;
    // The issue id is a required positional; the browser flag is optional.
    return {
        bind(&R::issue_id, Arg::positional_arg("issue_id").require()),
        bind(&R::browser,
             Arg::flag("browser").help_text("Launch the platform's default browser instead of just printing the URL")),
    };
}

Bindings<SearchArgs> SearchArgs::bindings() {
    using R = SearchArgs;
    // The query is bound to a vector field, so the single positional can hold several words, each
    // kept as its own element.
    return {
        bind(&R::query, Arg::positional_arg("query").require().help_text(
                            "Free-text search; joined with spaces if multiple words")),
        bind(&R::top, Arg::option("top").help_text("Maximum number of issues to return")),
        bind(&R::json, Arg::flag("json").help_text(kJsonTable)),
    };
}

// ---- completions ------------------------------------------------------------------------

std::span<const Choice<Shell>> choices(Shell) {
    // Alphabetical by value text, which is also the order of the `Shell` enumerators. None of
    // these entries has help text.
    static constexpr std::array<Choice<Shell>, 5> table{{
        {Shell::Bash, "bash"},
        {Shell::Elvish, "elvish"},
        {Shell::Fish, "fish"},
        {Shell::PowerShell, "powershell"},
        {Shell::Zsh, "zsh"},
    }};
    return table;
}

std::string_view value_name(Shell s) { return choice_name(s); }

// Built once, on first call, from the choice table, so it lists every shell in table order.
// `Shell{}` only selects the overload of `choices`.
const std::vector<Shell>& all_shells() {
    static const std::vector<Shell> shells = [] {
        std::vector<Shell> out;
        for (const Choice<Shell>& c : choices(Shell{})) out.push_back(c.value);
        return out;
    }();
    return shells;
}

Bindings<CompletionsArgs> CompletionsArgs::bindings() {
    // Required: the record's `Bash` default is never what a command line with no shell gets.
    return {bind(&CompletionsArgs::shell,
                 Arg::positional_arg("shell").require().help_text("Shell to generate completions for"))};
}

// ---- version ----------------------------------------------------------------------------

Bindings<UpdateArgs> UpdateArgs::bindings() {
    using R = UpdateArgs;
    // `url` is optional, so no override is recorded unless it is given.
    return {
        bind(&R::url, Arg::option("url").help_text(
                          "Override the package base URL baked at build time via `TOLVANE_UPDATE_URL`")),
        bind(&R::dry_run, Arg::flag("dry_run").help_text("Print what would happen without downloading or replacing")),
        bind(&R::force, Arg::flag("force").help_text(
                            "Download and replace even when the remote build is not newer than the running binary")),
    };
}

}  // namespace tolv::cli
