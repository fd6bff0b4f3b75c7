/*
 * Builds argument declarations from ids by naming convention and turns a declared command tree
 * into the finished one the parser reads. The builders derive the long name from the id and the
 * value name from its upper case, and `display` renders an argument for usage lines and messages.
 * The `find_` helpers scan in declaration order, so the first match wins. `finish_tree` walks the
 * tree once from the root: each command reads its environment fall-backs, receives copies of the
 * globals inherited from above, passes its own and the inherited globals down, and only then gets
 * its generated help, version and `help` entries.
 */
#include "cli/model.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "youtrack_client/env.hpp"

namespace tolv::cli {

namespace {

// Example: id "issue_id" gives the long option "issue-id".
std::string long_from_id(const std::string& id) {
    std::string out = id;
    std::replace(out.begin(), out.end(), '_', '-');
    return out;
}

std::string upper(const std::string& id) {
    std::string out = id;
    // The cast to unsigned char keeps `toupper` defined for bytes above 127; "issue_id" becomes
    // "ISSUE_ID".
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

Arg Arg::flag(std::string arg_id) {
    Arg a;
    a.long_name = long_from_id(arg_id);
    a.id = std::move(arg_id);
    a.action = ArgAction::SetTrue;
    return a;
}

Arg Arg::count(std::string arg_id) {
    // Built on `flag`, so a count keeps the derived long name and differs only in its action.
    Arg a = flag(std::move(arg_id));
    a.action = ArgAction::Count;
    return a;
}

Arg Arg::option(std::string arg_id) {
    // Starts from a positional to get the value name, the Set action and the Text type, then
    // becomes a named option; `a.id` is read because `arg_id` has been moved.
    Arg a = positional_arg(std::move(arg_id));
    a.positional = false;
    a.long_name = long_from_id(a.id);
    return a;
}

Arg Arg::repeated(std::string arg_id) {
    Arg a = option(std::move(arg_id));
    a.action = ArgAction::Append;
    return a;
}

Arg Arg::positional_arg(std::string arg_id) {
    Arg a;
    a.value_name = upper(arg_id);
    a.id = std::move(arg_id);
    a.action = ArgAction::Set;
    a.value_type = ValueType::Text;
    a.positional = true;
    return a;
}

std::string Arg::display() const {
    if (positional) {
        // Example: a required positional "issue_id" shows "<ISSUE_ID>", an optional list "text"
        // shows "[TEXT]...".
        std::string out = required ? "<" + value_name + ">" : "[" + value_name + "]";
        if (multiple) out += "...";
        return out;
    }
    std::string out;
    // The long form is preferred; a value-taking option with long name "sprint" shows "--sprint
    // <SPRINT>".
    if (long_name) {
        out = "--" + *long_name;
    } else if (short_name) {
        out = std::string("-") + *short_name;
    }
    if (takes_value()) out += " <" + value_name + ">";
    return out;
}

const Arg* Command::find_arg(std::string_view id) const {
    for (const Arg& a : args)
        if (a.id == id) return &a;
    return nullptr;
}

const Arg* Command::find_long(std::string_view long_opt) const {
    for (const Arg& a : args)
        if (!a.positional && a.long_name && *a.long_name == long_opt) return &a;
    return nullptr;
}

const Arg* Command::find_short(char c) const {
    // First match wins: a command's own short option shadows a copied global one.
    for (const Arg& a : args)
        if (!a.positional && a.short_name && *a.short_name == c) return &a;
    return nullptr;
}

const Command* Command::find_subcommand(std::string_view sub) const {
    for (const Command& c : subcommands)
        if (c.name == sub) return &c;
    return nullptr;
}

Command* Command::find_subcommand_mut(std::string_view sub) {
    for (Command& c : subcommands)
        if (c.name == sub) return &c;
    return nullptr;
}

bool Command::has_positionals() const {
    return std::any_of(args.begin(), args.end(), [](const Arg& a) { return a.positional; });
}

std::optional<std::string> process_env(std::string_view name) {
    return youtrack_client::Env::process().get(std::string(name));
}

namespace {

Arg help_arg() {
    Arg a = Arg::flag("help");
    a.short_name = 'h';
    a.action = ArgAction::Help;
    a.help = "Print help";
    return a;
}

Arg version_arg() {
    Arg a = Arg::flag("version");
    a.short_name = 'V';
    a.action = ArgAction::Version;
    a.help = "Print version";
    return a;
}

Command help_subcommand() {
    Command c("help", "Print this message or the help of the given subcommand(s)");
    c.is_help_command = true;
    Arg names = Arg::positional_arg("command");
    names.multiple = true;
    names.value_name = "COMMAND";
    names.help = "Print help for the subcommand(s)";
    // The generated help command takes any number of command names, which the parser walks itself.
    c.args.push_back(std::move(names));
    return c;
}

void read_env(Command& cmd, const EnvLookup& env) {
    for (Arg& a : cmd.args) {
        if (!a.env) continue;
        std::optional<std::string> v = env(*a.env);
        // An empty value leaves `env_value` unset, so the default or implicit value applies
        // instead.
        if (v && !v->empty()) a.env_value = std::move(v);
    }
}

void finish(Command& cmd, const std::vector<Arg>& inherited, bool is_root, const EnvLookup& env) {
    read_env(cmd, env);
    // `globals` holds the ancestors' globals plus this command's own, and is what the subcommands
    // inherit.
    std::vector<Arg> globals = inherited;
    for (const Arg& a : cmd.args)
        if (a.global) globals.push_back(a);

    // The command's own arguments come first, so that its own short forms win the look-up; a
    // copy whose short form is taken that way is listed without it.
    for (const Arg& g : inherited) {
        // A command that declares the same id keeps its own definition; the inherited copy is
        // dropped.
        if (cmd.find_arg(g.id) != nullptr) continue;
        Arg copy = g;
        // Example: an inherited global with short 'v' meeting the command's own '-v' is kept with
        // its long name only.
        if (copy.short_name && cmd.find_short(*copy.short_name) != nullptr) copy.short_name.reset();
        cmd.args.push_back(std::move(copy));
    }

    // Recursion runs before the generated entries are appended, so `help`, `version` and the help
    // subcommand are never passed down as globals and the help subcommand itself is never
    // finished.
    for (Command& sub : cmd.subcommands) finish(sub, globals, false, env);

    // Appended after all declared and inherited arguments, so a declared short 'h' would win
    // `find_short`.
    cmd.args.push_back(help_arg());
    if (is_root && cmd.version) cmd.args.push_back(version_arg());
    if (!cmd.subcommands.empty()) cmd.subcommands.push_back(help_subcommand());
}

}  // namespace

void finish_tree(Command& root, const EnvLookup& env) {
    // The root inherits no globals and is the only level that may receive `-V/--version`.
    finish(root, {}, true, env);
}

}  // namespace tolv::cli
