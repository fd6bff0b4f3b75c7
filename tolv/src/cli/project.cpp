#include "cli/project.hpp"

namespace tolv::cli {

namespace {

constexpr const char* kProcessorIdHelp = "Server-side processor id (from `vcs list`)";
constexpr const char* kConfirmationHelp = "Emit JSON instead of a one-line confirmation";

}  // namespace

void ProjectListArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::flag("json").help_text("Emit JSON instead of a table"));
    c.group("ProjectListArgs", first);
}

ProjectListArgs ProjectListArgs::from_matches(const Matches& m) { return {m.flag("json")}; }

void ProjectShowArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("short_name").require());
    c.arg(Arg::flag("json").help_text("Emit JSON instead of a key-value listing"));
    c.group("ProjectShowArgs", first);
}

ProjectShowArgs ProjectShowArgs::from_matches(const Matches& m) {
    ProjectShowArgs r;
    r.short_name = m.text("short_name");
    r.json = m.flag("json");
    return r;
}

void ProjectStatesArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("short_name").require());
    c.arg(Arg::flag("json").help_text("Emit JSON instead of a list"));
    c.group("ProjectStatesArgs", first);
}

ProjectStatesArgs ProjectStatesArgs::from_matches(const Matches& m) {
    ProjectStatesArgs r;
    r.short_name = m.text("short_name");
    r.json = m.flag("json");
    return r;
}

void ProjectVcsListArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("short_name").require());
    c.arg(Arg::flag("enabled_only").help_text("Hide disabled processors (default: show all)"));
    c.arg(Arg::flag("json").help_text("Emit JSON instead of a table"));
    c.group("ProjectVcsListArgs", first);
}

ProjectVcsListArgs ProjectVcsListArgs::from_matches(const Matches& m) {
    ProjectVcsListArgs r;
    r.short_name = m.text("short_name");
    r.enabled_only = m.flag("enabled_only");
    r.json = m.flag("json");
    return r;
}

void ProjectVcsShowArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("short_name").require());
    c.arg(Arg::positional_arg("id").require().help_text(kProcessorIdHelp));
    c.arg(Arg::flag("json").help_text("Emit JSON instead of a key-value listing"));
    c.group("ProjectVcsShowArgs", first);
}

ProjectVcsShowArgs ProjectVcsShowArgs::from_matches(const Matches& m) {
    ProjectVcsShowArgs r;
    r.short_name = m.text("short_name");
    r.id = m.text("id");
    r.json = m.flag("json");
    return r;
}

void ProjectVcsAddArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("short_name").require());
    c.arg(Arg::option("server").require().help_text("URL of an existing globally-configured VCS server"));
    c.arg(Arg::option("path").require().help_text("Repository path (e.g. owner/repo)"));
    c.arg(Arg::option("branch_spec").help_text("Branch specification (e.g. \"+:refs/heads/*\")"));
    c.arg(Arg::flag("disabled").help_text("Create the processor disabled (default: enabled)"));
    c.arg(Arg::flag("json").help_text(kConfirmationHelp));
    c.group("ProjectVcsAddArgs", first);
}

ProjectVcsAddArgs ProjectVcsAddArgs::from_matches(const Matches& m) {
    ProjectVcsAddArgs r;
    r.short_name = m.text("short_name");
    r.server = m.text("server");
    r.path = m.text("path");
    r.branch_spec = m.opt_text("branch_spec");
    r.disabled = m.flag("disabled");
    r.json = m.flag("json");
    return r;
}

void ProjectVcsUpdateArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("short_name").require());
    c.arg(Arg::positional_arg("id").require().help_text(kProcessorIdHelp));
    c.arg(Arg::option("enabled")
              .choices({{"true", ""}, {"false", ""}})
              .help_text("Toggle whether the processor is enabled"));
    c.arg(Arg::option("path").help_text("New repository path"));
    c.arg(Arg::option("branch_spec").help_text("New branch specification"));
    c.arg(Arg::flag("json").help_text(kConfirmationHelp));
    c.group("ProjectVcsUpdateArgs", first);
}

ProjectVcsUpdateArgs ProjectVcsUpdateArgs::from_matches(const Matches& m) {
    ProjectVcsUpdateArgs r;
    r.short_name = m.text("short_name");
    r.id = m.text("id");
    r.enabled = m.opt_bool("enabled");
    r.path = m.opt_text("path");
    r.branch_spec = m.opt_text("branch_spec");
    r.json = m.flag("json");
    return r;
}

void ProjectVcsDeleteArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("short_name").require());
    c.arg(Arg::positional_arg("id").require().help_text(kProcessorIdHelp));
    c.arg(Arg::flag("json").help_text(kConfirmationHelp));
    c.group("ProjectVcsDeleteArgs", first);
}

ProjectVcsDeleteArgs ProjectVcsDeleteArgs::from_matches(const Matches& m) {
    ProjectVcsDeleteArgs r;
    r.short_name = m.text("short_name");
    r.id = m.text("id");
    r.json = m.flag("json");
    return r;
}

void ProjectVcsCommands::declare(Command& vcs) {
    Command list("list", "List VCS processors (id, server, path, enabled, type)");
    ProjectVcsListArgs::declare(list);
    Command show("show", "Show every setting of one processor by id");
    ProjectVcsShowArgs::declare(show);
    Command add("add", "Add a Gitea/Forgejo processor referencing an existing VCS server");
    ProjectVcsAddArgs::declare(add);
    Command update("update", "Update a processor's enabled / path / branch spec");
    ProjectVcsUpdateArgs::declare(update);
    Command del("delete", "Delete a processor by id");
    ProjectVcsDeleteArgs::declare(del);
    vcs.subcommand(std::move(list))
        .subcommand(std::move(show))
        .subcommand(std::move(add))
        .subcommand(std::move(update))
        .subcommand(std::move(del));
}

ProjectVcsCommands ProjectVcsCommands::from_matches(const Matches& vcs) {
    auto [name, m] = vcs.required_subcommand();
    if (name == "list") return {List{ProjectVcsListArgs::from_matches(*m)}};
    if (name == "show") return {Show{ProjectVcsShowArgs::from_matches(*m)}};
    if (name == "add") return {Add{ProjectVcsAddArgs::from_matches(*m)}};
    if (name == "update") return {Update{ProjectVcsUpdateArgs::from_matches(*m)}};
    if (name == "delete") return {Delete{ProjectVcsDeleteArgs::from_matches(*m)}};
    fail_unknown_subcommand(name);
}

void ProjectCommands::declare(Command& project) {
    Command list("list", "List all projects (short name + id)");
    ProjectListArgs::declare(list);
    Command show("show", "Show project metadata by short name");
    ProjectShowArgs::declare(show);
    Command states("states", "List the valid State values for a project");
    ProjectStatesArgs::declare(states);
    Command vcs("vcs", "Manage the VCS integration processors configured on a project");
    vcs.require_subcommand();
    ProjectVcsCommands::declare(vcs);
    project.subcommand(std::move(list))
        .subcommand(std::move(show))
        .subcommand(std::move(states))
        .subcommand(std::move(vcs));
}

ProjectCommands ProjectCommands::from_matches(const Matches& project) {
    auto [name, m] = project.required_subcommand();
    if (name == "list") return {List{ProjectListArgs::from_matches(*m)}};
    if (name == "show") return {Show{ProjectShowArgs::from_matches(*m)}};
    if (name == "states") return {States{ProjectStatesArgs::from_matches(*m)}};
    if (name == "vcs") return {Vcs{ProjectVcsCommands::from_matches(*m)}};
    fail_unknown_subcommand(name);
}

}  // namespace tolv::cli
