/*
 * Declares the argument records and subcommand enumerations that general.cpp binds to the parser.
 * Each enumeration nests one struct per alternative; most derive from an argument record and so
 * inherit its fields and static `bindings`, while empty ones such as `ConfigCommands::View` take
 * no arguments. Each `sub<T>` pairs an alternative type with its command name and about text. The
 * free `choices` and `value_name` overloads, chosen by an enum tag argument, give the text forms
 * of `ListGroupBy` and `Shell`.
 */
#pragma once
// Argument records of the general commands: auth, list, board, config, user, open, search,
// completions and version.
//
// Every record is a plain struct with its fields in declaration order and one static function,
// `bindings`, that ties each argument to its field (cli/binding.hpp). Every enumeration of
// subcommands holds its alternatives in `value` and names them in `subcommands`, in the same
// order.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "cli/binding.hpp"
#include "cli/matches.hpp"
#include "cli/model.hpp"

namespace tolv::cli {

// ---- auth -------------------------------------------------------------------------------

struct AuthLoginArgs {
    // Empty until filled; its binding makes the option required.
    std::string base_url;
    static Bindings<AuthLoginArgs> bindings();
};

struct AuthListArgs {
    bool json = false;
    static Bindings<AuthListArgs> bindings();
};

struct AuthUseArgs {
    std::string name;
    static Bindings<AuthUseArgs> bindings();
};

struct AuthLogoutArgs {
    // Absent when no name is given, which the help text ties to the active instance.
    std::optional<std::string> name;
    bool force = false;
    static Bindings<AuthLogoutArgs> bindings();
};

struct AuthVerifyArgs {
    bool json = false;
    static Bindings<AuthVerifyArgs> bindings();
};

// Deriving gives each alternative its own type, so this `List` is a different type from
// `Commands::List` even though both are structs named `List`.
struct AuthCommands {
    struct Login : AuthLoginArgs {};
    struct List : AuthListArgs {};
    struct Use : AuthUseArgs {};
    struct Logout : AuthLogoutArgs {};
    struct Verify : AuthVerifyArgs {};
    // A default-constructed `AuthCommands` holds `Login`, the first alternative.
    std::variant<Login, List, Use, Logout, Verify> value;

    static constexpr auto subcommands = std::make_tuple(
        sub<Login>("login", "Log in to a YouTrack instance and persist the credentials"),
        sub<List>("list", "List configured instances, marking the default"),
        sub<Use>("use", "Switch the default instance (rewrites config.yml)"),
        sub<Logout>("logout", "Remove a configured instance (deletes its config-<name>.yml)"),
        sub<Verify>("verify", "Verify the active token by GET /api/users/me (prints the authenticated user)"));
};

// ---- list -------------------------------------------------------------------------------

enum class ListGroupBy { Project, None };

// The values of `--group-by`: "project", "none".
std::span<const Choice<ListGroupBy>> choices(ListGroupBy);
std::string_view value_name(ListGroupBy v);

struct ListArgs {
    std::optional<std::string> sprint;
    std::optional<std::string> assignee;
    std::optional<std::string> issue_type;
    // A raw query that conflicts with the three filter fields above.
    std::optional<std::string> query;
    // `top` and `skip` stay empty unless given, and giving either turns off auto-pagination
    // according to its help.
    std::optional<std::uint32_t> top;
    std::optional<std::uint32_t> skip;
    // Bound to a hidden flag that conflicts with `top` and `skip`.
    bool all = false;
    bool include_resolved = false;
    // Defaults to `Project`, the first entry of its choice table.
    ListGroupBy group_by = ListGroupBy::Project;
    bool custom_fields = false;
    bool json = false;
    static Bindings<ListArgs> bindings();
};

// ---- board ------------------------------------------------------------------------------

struct BoardListArgs {
    bool json = false;
    static Bindings<BoardListArgs> bindings();
};

struct BoardCommands {
    struct List : BoardListArgs {};
    // A single alternative, still wrapped in a variant so that `board` has the same shape as every
    // other enumeration.
    std::variant<List> value;

    static constexpr auto subcommands = std::make_tuple(
        sub<List>("list", "List agile boards"));
};

// ---- config -----------------------------------------------------------------------------

struct ConfigSetArgs {
    std::string key;
    std::string value;
    static Bindings<ConfigSetArgs> bindings();
};

struct ConfigCommands {
    struct Set : ConfigSetArgs {};
    // `View` and `Show` carry no fields, so neither takes any arguments.
    struct View {};
    struct Show {};
    std::variant<Set, View, Show> value;

    static constexpr auto subcommands = std::make_tuple(
        sub<Set>("set", "Set a config value (key: url, token, sprint, board)"),
        // The output of `view` masks the token, and its help says so.
        sub<View>("view", "Print raw config (token masked)"),
        sub<Show>("show", "Print config with the token masked"));
};

// ---- user -------------------------------------------------------------------------------

struct UserMeArgs {
    bool json = false;
    static Bindings<UserMeArgs> bindings();
};

struct UserListArgs {
    std::optional<std::string> query;
    // Starts at 50, whereas `ListArgs` and `SearchArgs` keep `top` optional.
    std::uint32_t top = 50;
    bool json = false;
    static Bindings<UserListArgs> bindings();
};

struct UserShowArgs {
    std::string login;
    bool json = false;
    static Bindings<UserShowArgs> bindings();
};

struct UserCommands {
    struct Me : UserMeArgs {};
    struct List : UserListArgs {};
    struct Show : UserShowArgs {};
    std::variant<Me, List, Show> value;

    static constexpr auto subcommands = std::make_tuple(
        sub<Me>("me", "Print the user the active token authenticates as"),
        sub<List>("list", "List YouTrack users (by query)"),
        sub<Show>("show", "Show a single user by login"));
};

// ---- open, search -----------------------------------------------------------------------

struct OpenArgs {
    std::string issue_id;
    bool browser = false;
    static Bindings<OpenArgs> bindings();
};

struct SearchArgs {
    // One element per word; the help text says the words are joined with spaces.
    std::vector<std::string> query;
    std::optional<std::uint32_t> top;
    bool json = false;
    static Bindings<SearchArgs> bindings();
};

// ---- completions ------------------------------------------------------------------------

// The shells a completion script can be generated for, in the order of their value texts.
enum class Shell { Bash, Elvish, Fish, PowerShell, Zsh };

// "bash", "elvish", "fish", "powershell", "zsh"
std::span<const Choice<Shell>> choices(Shell);
std::string_view value_name(Shell s);
// Every `Shell` in choice-table order, built once and then cached.
const std::vector<Shell>& all_shells();

struct CompletionsArgs {
    // `Bash` is the first enumerator, so it is also the value-initialised `Shell`.
    Shell shell = Shell::Bash;
    static Bindings<CompletionsArgs> bindings();
};

// ---- version ----------------------------------------------------------------------------

struct UpdateArgs {
    std::optional<std::string> url;
    bool dry_run = false;
    bool force = false;
    static Bindings<UpdateArgs> bindings();
};

struct VersionCommands {
    struct Show {};
    struct Check {};
    struct Update : UpdateArgs {};
    // `Show` is first, so a default-constructed `VersionCommands` holds it; a bare `tolv version`
    // instead leaves the optional around this type empty.
    std::variant<Show, Check, Update> value;

    static constexpr auto subcommands = std::make_tuple(
        sub<Show>("show", "Print the version banner (default when no subcommand is given)"),
        sub<Check>("check", "Query the Generic Package registry for whether a newer build is available"),
        sub<Update>("update", "Replace the running binary with the latest from the Generic Package registry"));
};

}  // namespace tolv::cli
