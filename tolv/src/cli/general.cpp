#include "cli/general.hpp"

#include <array>

namespace tolv::cli {

namespace {

constexpr const char* kJsonTable = "Emit JSON instead of a table";

// Picks the subcommand of a group by exact name from `names` (declaration order).
template <std::size_t N>
std::size_t pick(const std::string& name, const std::array<const char*, N>& names) {
    for (std::size_t i = 0; i < N; ++i)
        if (name == names[i]) return i;
    fail_unknown_subcommand(name);
}

}  // namespace

// ---- default texts ----------------------------------------------------------------------

const std::string& list_group_by_default_text() {
    static const std::string text(value_name(ListGroupBy::Project));
    return text;
}

const std::string& user_list_top_default_text() {
    static const std::string text = std::to_string(std::uint32_t{50});
    return text;
}

const std::string& issue_history_limit_default_text() {
    static const std::string text = std::to_string(std::uint64_t{100});
    return text;
}

// ---- auth -------------------------------------------------------------------------------

void AuthLoginArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::option("base_url").require().help_text(
        "Base URL of the YouTrack instance (e.g. https://acme.youtrack.cloud)"));
    c.group("AuthLoginArgs", first);
}

AuthLoginArgs AuthLoginArgs::from_matches(const Matches& m) { return {m.text("base_url")}; }

void AuthListArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::flag("json").help_text(kJsonTable));
    c.group("AuthListArgs", first);
}

AuthListArgs AuthListArgs::from_matches(const Matches& m) { return {m.flag("json")}; }

void AuthUseArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("name").require());
    c.group("AuthUseArgs", first);
}

AuthUseArgs AuthUseArgs::from_matches(const Matches& m) { return {m.text("name")}; }

void AuthLogoutArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("name").help_text("Instance name to remove (defaults to the active one)"));
    c.arg(Arg::flag("force").help_text("Allow removing the default instance"));
    c.group("AuthLogoutArgs", first);
}

AuthLogoutArgs AuthLogoutArgs::from_matches(const Matches& m) {
    AuthLogoutArgs r;
    r.name = m.opt_text("name");
    r.force = m.flag("force");
    return r;
}

void AuthVerifyArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::flag("json").help_text("Emit JSON instead of a one-line confirmation"));
    c.group("AuthVerifyArgs", first);
}

AuthVerifyArgs AuthVerifyArgs::from_matches(const Matches& m) { return {m.flag("json")}; }

void AuthCommands::declare(Command& auth) {
    Command login("login", "Log in to a YouTrack instance and persist the credentials");
    AuthLoginArgs::declare(login);
    Command list("list", "List configured instances, marking the default");
    AuthListArgs::declare(list);
    Command use("use", "Switch the default instance (rewrites config.yml)");
    AuthUseArgs::declare(use);
    Command logout("logout", "Remove a configured instance (deletes its config-<name>.yml)");
    AuthLogoutArgs::declare(logout);
    Command verify("verify", "Verify the active token by GET /api/users/me (prints the authenticated user)");
    AuthVerifyArgs::declare(verify);
    auth.subcommand(std::move(login))
        .subcommand(std::move(list))
        .subcommand(std::move(use))
        .subcommand(std::move(logout))
        .subcommand(std::move(verify));
}

AuthCommands AuthCommands::from_matches(const Matches& auth) {
    auto [name, m] = auth.required_subcommand();
    switch (pick(name, std::array{"login", "list", "use", "logout", "verify"})) {
        case 0: return {Login{AuthLoginArgs::from_matches(*m)}};
        case 1: return {List{AuthListArgs::from_matches(*m)}};
        case 2: return {Use{AuthUseArgs::from_matches(*m)}};
        case 3: return {Logout{AuthLogoutArgs::from_matches(*m)}};
        default: return {Verify{AuthVerifyArgs::from_matches(*m)}};
    }
}

// ---- list -------------------------------------------------------------------------------

std::string_view value_name(ListGroupBy v) { return v == ListGroupBy::Project ? "project" : "none"; }

void ListArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::option("sprint").short_('s').help_text("Sprint name to filter by"));
    c.arg(Arg::option("assignee").short_('a').help_text("Assignee filter (\"me\", \"unassigned\", or a username)"));
    c.arg(Arg::option("issue_type").long_("type").short_('t').help_text("Issue type filter (e.g. Bug, Task)"));
    c.arg(Arg::option("query")
              .short_('q')
              .conflicts("sprint")
              .conflicts("assignee")
              .conflicts("issue_type")
              .help_text("Raw YouTrack search query (bypasses --sprint / --assignee / --type)"));
    c.arg(Arg::option("top", ValueType::U32)
              .help_text("Return at most this many issues in a single request (disables auto-pagination)"));
    c.arg(Arg::option("skip", ValueType::U32)
              .help_text("Skip this many issues before returning the page (disables auto-pagination)"));
    c.arg(Arg::flag("all").hide().conflicts("top").conflicts("skip").help_text(
        "No-op: auto-pagination is now the default. Kept for backwards compatibility"));
    c.arg(Arg::flag("include_resolved")
              .help_text("Include resolved (closed) issues. Default hides them via the `#Unresolved` filter"));
    c.arg(Arg::option("group_by")
              .choices({{"project", "Group rows by project (extracted from the issue id prefix). Default"},
                        {"none", "Preserve the server's response order; no grouping"}})
              .default_(list_group_by_default_text())
              .help_text("Group rows by the given key before rendering. Default groups by project"));
    c.arg(Arg::flag("custom_fields")
              .help_text("In --json output, also include the raw `customFields` array per issue. Custom fields are "
                         "always emitted as flattened top-level keys; this flag adds the original array on top, it "
                         "does not replace the flattened keys"));
    c.arg(Arg::flag("json").help_text(kJsonTable));
    c.group("ListArgs", first);
}

ListArgs ListArgs::from_matches(const Matches& m) {
    ListArgs r;
    r.sprint = m.opt_text("sprint");
    r.assignee = m.opt_text("assignee");
    r.issue_type = m.opt_text("issue_type");
    r.query = m.opt_text("query");
    r.top = m.opt_u32("top");
    r.skip = m.opt_u32("skip");
    r.all = m.flag("all");
    r.include_resolved = m.flag("include_resolved");
    std::string group_by = m.text("group_by");
    if (group_by == "project") {
        r.group_by = ListGroupBy::Project;
    } else if (group_by == "none") {
        r.group_by = ListGroupBy::None;
    } else {
        throw FillError("invalid value '" + group_by + "' stored for group_by");
    }
    r.custom_fields = m.flag("custom_fields");
    r.json = m.flag("json");
    return r;
}

// ---- board ------------------------------------------------------------------------------

void BoardListArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::flag("json").help_text(kJsonTable));
    c.group("BoardListArgs", first);
}

BoardListArgs BoardListArgs::from_matches(const Matches& m) { return {m.flag("json")}; }

void BoardCommands::declare(Command& board) {
    Command list("list", "List agile boards");
    BoardListArgs::declare(list);
    board.subcommand(std::move(list));
}

BoardCommands BoardCommands::from_matches(const Matches& board) {
    auto [name, m] = board.required_subcommand();
    pick(name, std::array{"list"});
    return {List{BoardListArgs::from_matches(*m)}};
}

// ---- config -----------------------------------------------------------------------------

void ConfigSetArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("key").require());
    c.arg(Arg::positional_arg("value").require());
    c.group("ConfigSetArgs", first);
}

ConfigSetArgs ConfigSetArgs::from_matches(const Matches& m) {
    ConfigSetArgs r;
    r.key = m.text("key");
    r.value = m.text("value");
    return r;
}

void ConfigCommands::declare(Command& config) {
    Command set("set", "Set a config value (key: url, token, sprint, board)");
    ConfigSetArgs::declare(set);
    config.subcommand(std::move(set))
        // The output of `view` masks the token, and its help says so.
        .subcommand(Command("view", "Print raw config (token masked)"))
        .subcommand(Command("show", "Print config with the token masked"));
}

ConfigCommands ConfigCommands::from_matches(const Matches& config) {
    auto [name, m] = config.required_subcommand();
    switch (pick(name, std::array{"set", "view", "show"})) {
        case 0: return {Set{ConfigSetArgs::from_matches(*m)}};
        case 1: return {View{}};
        default: return {Show{}};
    }
}

// ---- user -------------------------------------------------------------------------------

void UserMeArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::flag("json").help_text("Emit JSON instead of a one-line summary"));
    c.group("UserMeArgs", first);
}

UserMeArgs UserMeArgs::from_matches(const Matches& m) { return {m.flag("json")}; }

void UserListArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::option("query").help_text("Optional case-insensitive substring filter on login or full name"));
    c.arg(Arg::option("top", ValueType::U32)
              .default_(user_list_top_default_text())
              .help_text("Maximum number of users to return"));
    c.arg(Arg::flag("json").help_text(kJsonTable));
    c.group("UserListArgs", first);
}

UserListArgs UserListArgs::from_matches(const Matches& m) {
    UserListArgs r;
    r.query = m.opt_text("query");
    r.top = m.u32("top");
    r.json = m.flag("json");
    return r;
}

void UserShowArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("login").require());
    c.arg(Arg::flag("json").help_text("Emit JSON instead of a key-value listing"));
    c.group("UserShowArgs", first);
}

UserShowArgs UserShowArgs::from_matches(const Matches& m) {
    UserShowArgs r;
    r.login = m.text("login");
    r.json = m.flag("json");
    return r;
}

void UserCommands::declare(Command& user) {
    Command me("me", "Print the user the active token authenticates as");
    UserMeArgs::declare(me);
    Command list("list", "List YouTrack users (by query)");
    UserListArgs::declare(list);
    Command show("show", "Show a single user by login");
    UserShowArgs::declare(show);
    user.subcommand(std::move(me)).subcommand(std::move(list)).subcommand(std::move(show));
}

UserCommands UserCommands::from_matches(const Matches& user) {
    auto [name, m] = user.required_subcommand();
    switch (pick(name, std::array{"me", "list", "show"})) {
        case 0: return {Me{UserMeArgs::from_matches(*m)}};
        case 1: return {List{UserListArgs::from_matches(*m)}};
        default: return {Show{UserShowArgs::from_matches(*m)}};
    }
}

// ---- open, search -----------------------------------------------------------------------

void OpenArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("issue_id").require());
    c.arg(Arg::flag("browser").help_text("Launch the platform's default browser instead of just printing the URL"));
    c.group("OpenArgs", first);
}

OpenArgs OpenArgs::from_matches(const Matches& m) {
    OpenArgs r;
    r.issue_id = m.text("issue_id");
    r.browser = m.flag("browser");
    return r;
}

void SearchArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("query").require().many().help_text(
        "Free-text search; joined with spaces if multiple words"));
    c.arg(Arg::option("top", ValueType::U32).help_text("Maximum number of issues to return"));
    c.arg(Arg::flag("json").help_text(kJsonTable));
    c.group("SearchArgs", first);
}

SearchArgs SearchArgs::from_matches(const Matches& m) {
    SearchArgs r;
    r.query = m.texts("query");
    r.top = m.opt_u32("top");
    r.json = m.flag("json");
    return r;
}

// ---- completions ------------------------------------------------------------------------

std::string_view value_name(Shell s) {
    switch (s) {
        case Shell::Bash: return "bash";
        case Shell::Elvish: return "elvish";
        case Shell::Fish: return "fish";
        case Shell::PowerShell: return "powershell";
        case Shell::Zsh: return "zsh";
    }
    return "bash";
}

const std::vector<Shell>& all_shells() {
    static const std::vector<Shell> shells{Shell::Bash, Shell::Elvish, Shell::Fish, Shell::PowerShell, Shell::Zsh};
    return shells;
}

void CompletionsArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    std::vector<PossibleValue> values;
    for (Shell s : all_shells()) values.push_back({std::string(value_name(s)), ""});
    c.arg(Arg::positional_arg("shell").require().choices(std::move(values)).help_text(
        "Shell to generate completions for"));
    c.group("CompletionsArgs", first);
}

CompletionsArgs CompletionsArgs::from_matches(const Matches& m) {
    std::string text = m.text("shell");
    for (Shell s : all_shells())
        if (value_name(s) == text) return {s};
    throw FillError("invalid value '" + text + "' stored for shell");
}

// ---- version ----------------------------------------------------------------------------

void UpdateArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::option("url").help_text("Override the package base URL baked at build time via `TOLVANE_UPDATE_URL`"));
    c.arg(Arg::flag("dry_run").help_text("Print what would happen without downloading or replacing"));
    c.arg(Arg::flag("force").help_text(
        "Download and replace even when the remote build is not newer than the running binary"));
    c.group("UpdateArgs", first);
}

UpdateArgs UpdateArgs::from_matches(const Matches& m) {
    UpdateArgs r;
    r.url = m.opt_text("url");
    r.dry_run = m.flag("dry_run");
    r.force = m.flag("force");
    return r;
}

bool VersionCommands::has_subcommand(std::string_view name) {
    return name == "show" || name == "check" || name == "update";
}

void VersionCommands::declare(Command& version) {
    Command update("update", "Replace the running binary with the latest from the Generic Package registry");
    UpdateArgs::declare(update);
    version.subcommand(Command("show", "Print the version banner (default when no subcommand is given)"))
        .subcommand(Command("check", "Query the Generic Package registry for whether a newer build is available"))
        .subcommand(std::move(update));
}

std::optional<VersionCommands> VersionCommands::from_matches(const Matches& version) {
    const std::optional<std::string>& name = version.subcommand_name();
    if (!name || !has_subcommand(*name)) return std::nullopt;
    auto [sub, m] = version.required_subcommand();
    if (sub == "show") return VersionCommands{Show{}};
    if (sub == "check") return VersionCommands{Check{}};
    return VersionCommands{Update{UpdateArgs::from_matches(*m)}};
}

}  // namespace tolv::cli
