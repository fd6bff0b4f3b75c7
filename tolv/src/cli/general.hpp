#pragma once
// Argument records of the general commands: auth, list, board, config, user, open, search,
// completions and version.
//
// Every record is a plain struct with its fields in declaration order, plus two static
// functions: `declare` adds the record's arguments (or an enumeration's subcommands) to the
// command being built, and `from_matches` fills the record from that command's parse result.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/matches.hpp"
#include "cli/model.hpp"

namespace tolv::cli {

// Applies `f` to the alternative held by an enumeration (any struct with a `value` variant).
#define TOLV_CLI_VISIT                                                          \
    template <class F>                                                          \
    decltype(auto) visit(F&& f) const {                                         \
        return std::visit(std::forward<F>(f), value);                           \
    }                                                                           \
    template <class F>                                                          \
    decltype(auto) visit(F&& f) {                                               \
        return std::visit(std::forward<F>(f), value);                           \
    }

// ---- auth -------------------------------------------------------------------------------

struct AuthLoginArgs {
    std::string base_url;
    static void declare(Command& c);
    static AuthLoginArgs from_matches(const Matches& m);
};

struct AuthListArgs {
    bool json = false;
    static void declare(Command& c);
    static AuthListArgs from_matches(const Matches& m);
};

struct AuthUseArgs {
    std::string name;
    static void declare(Command& c);
    static AuthUseArgs from_matches(const Matches& m);
};

struct AuthLogoutArgs {
    std::optional<std::string> name;
    bool force = false;
    static void declare(Command& c);
    static AuthLogoutArgs from_matches(const Matches& m);
};

struct AuthVerifyArgs {
    bool json = false;
    static void declare(Command& c);
    static AuthVerifyArgs from_matches(const Matches& m);
};

struct AuthCommands {
    struct Login : AuthLoginArgs {};
    struct List : AuthListArgs {};
    struct Use : AuthUseArgs {};
    struct Logout : AuthLogoutArgs {};
    struct Verify : AuthVerifyArgs {};
    std::variant<Login, List, Use, Logout, Verify> value;

    static void declare(Command& auth);
    static AuthCommands from_matches(const Matches& auth);
    TOLV_CLI_VISIT
};

// ---- list -------------------------------------------------------------------------------

enum class ListGroupBy { Project, None };

// "project" / "none"
std::string_view value_name(ListGroupBy v);

struct ListArgs {
    std::optional<std::string> sprint;
    std::optional<std::string> assignee;
    std::optional<std::string> issue_type;
    std::optional<std::string> query;
    std::optional<std::uint32_t> top;
    std::optional<std::uint32_t> skip;
    bool all = false;
    bool include_resolved = false;
    ListGroupBy group_by = ListGroupBy::Project;
    bool custom_fields = false;
    bool json = false;
    static void declare(Command& c);
    static ListArgs from_matches(const Matches& m);
};

// ---- board ------------------------------------------------------------------------------

struct BoardListArgs {
    bool json = false;
    static void declare(Command& c);
    static BoardListArgs from_matches(const Matches& m);
};

struct BoardCommands {
    struct List : BoardListArgs {};
    std::variant<List> value;

    static void declare(Command& board);
    static BoardCommands from_matches(const Matches& board);
    TOLV_CLI_VISIT
};

// ---- config -----------------------------------------------------------------------------

struct ConfigSetArgs {
    std::string key;
    std::string value;
    static void declare(Command& c);
    static ConfigSetArgs from_matches(const Matches& m);
};

struct ConfigCommands {
    struct Set : ConfigSetArgs {};
    struct View {};
    struct Show {};
    std::variant<Set, View, Show> value;

    static void declare(Command& config);
    static ConfigCommands from_matches(const Matches& config);
    TOLV_CLI_VISIT
};

// ---- user -------------------------------------------------------------------------------

struct UserMeArgs {
    bool json = false;
    static void declare(Command& c);
    static UserMeArgs from_matches(const Matches& m);
};

struct UserListArgs {
    std::optional<std::string> query;
    std::uint32_t top = 50;
    bool json = false;
    static void declare(Command& c);
    static UserListArgs from_matches(const Matches& m);
};

struct UserShowArgs {
    std::string login;
    bool json = false;
    static void declare(Command& c);
    static UserShowArgs from_matches(const Matches& m);
};

struct UserCommands {
    struct Me : UserMeArgs {};
    struct List : UserListArgs {};
    struct Show : UserShowArgs {};
    std::variant<Me, List, Show> value;

    static void declare(Command& user);
    static UserCommands from_matches(const Matches& user);
    TOLV_CLI_VISIT
};

// ---- open, search -----------------------------------------------------------------------

struct OpenArgs {
    std::string issue_id;
    bool browser = false;
    static void declare(Command& c);
    static OpenArgs from_matches(const Matches& m);
};

struct SearchArgs {
    std::vector<std::string> query;
    std::optional<std::uint32_t> top;
    bool json = false;
    static void declare(Command& c);
    static SearchArgs from_matches(const Matches& m);
};

// ---- completions ------------------------------------------------------------------------

// The shells a completion script can be generated for, in the order of their value texts.
enum class Shell { Bash, Elvish, Fish, PowerShell, Zsh };

// "bash", "elvish", "fish", "powershell", "zsh"
std::string_view value_name(Shell s);
const std::vector<Shell>& all_shells();

struct CompletionsArgs {
    Shell shell = Shell::Bash;
    static void declare(Command& c);
    static CompletionsArgs from_matches(const Matches& m);
};

// ---- version ----------------------------------------------------------------------------

struct UpdateArgs {
    std::optional<std::string> url;
    bool dry_run = false;
    bool force = false;
    static void declare(Command& c);
    static UpdateArgs from_matches(const Matches& m);
};

struct VersionCommands {
    struct Show {};
    struct Check {};
    struct Update : UpdateArgs {};
    std::variant<Show, Check, Update> value;

    // True exactly for "show", "check" and "update".
    static bool has_subcommand(std::string_view name);
    static void declare(Command& version);
    // Absent unless one of the three subcommands was given.
    static std::optional<VersionCommands> from_matches(const Matches& version);
    TOLV_CLI_VISIT
};

// ---- computed default texts -------------------------------------------------------------

// Default texts of `list --group-by`, `user list --top` and `issue history --limit`, each
// computed once per process.
const std::string& list_group_by_default_text();
const std::string& user_list_top_default_text();
const std::string& issue_history_limit_default_text();

}  // namespace tolv::cli
