#include "cli/sprint.hpp"

namespace tolv::cli {

namespace {

constexpr const char* kBoardHelp = "Board name (defaults to the `board` config value)";

}  // namespace

void SprintListArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::option("board").help_text(kBoardHelp));
    c.arg(Arg::flag("json").help_text("Emit JSON instead of a table"));
    c.group("SprintListArgs", first);
}

SprintListArgs SprintListArgs::from_matches(const Matches& m) {
    SprintListArgs r;
    r.board = m.opt_text("board");
    r.json = m.flag("json");
    return r;
}

void SprintCurrentArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::option("board").help_text(kBoardHelp));
    c.arg(Arg::flag("json").help_text("Emit JSON instead of a table"));
    c.group("SprintCurrentArgs", first);
}

SprintCurrentArgs SprintCurrentArgs::from_matches(const Matches& m) {
    SprintCurrentArgs r;
    r.board = m.opt_text("board");
    r.json = m.flag("json");
    return r;
}

void SprintCreateArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::option("board").help_text(kBoardHelp));
    c.arg(Arg::option("name").require().help_text("Name of the new sprint"));
    c.arg(Arg::option("start").help_text("Start date as `YYYY-MM-DD` UTC. Optional"));
    c.arg(Arg::option("finish").help_text("Finish date as `YYYY-MM-DD` UTC. Optional"));
    c.arg(Arg::flag("json").help_text("Emit JSON instead of a status line"));
    c.group("SprintCreateArgs", first);
}

SprintCreateArgs SprintCreateArgs::from_matches(const Matches& m) {
    SprintCreateArgs r;
    r.board = m.opt_text("board");
    r.name = m.text("name");
    r.start = m.opt_text("start");
    r.finish = m.opt_text("finish");
    r.json = m.flag("json");
    return r;
}

void SprintUpdateArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("sprint").require().help_text("Existing sprint name on the board"));
    c.arg(Arg::option("board").help_text(kBoardHelp));
    c.arg(Arg::option("name").help_text("New name to rename the sprint to"));
    c.arg(Arg::option("start").help_text("New start date as `YYYY-MM-DD` UTC"));
    c.arg(Arg::option("finish").help_text("New finish date as `YYYY-MM-DD` UTC"));
    c.arg(Arg::flag("json").help_text("Emit JSON instead of a status line"));
    c.group("SprintUpdateArgs", first);
}

SprintUpdateArgs SprintUpdateArgs::from_matches(const Matches& m) {
    SprintUpdateArgs r;
    r.sprint = m.text("sprint");
    r.board = m.opt_text("board");
    r.name = m.opt_text("name");
    r.start = m.opt_text("start");
    r.finish = m.opt_text("finish");
    r.json = m.flag("json");
    return r;
}

void SprintCommands::declare(Command& sprint) {
    Command list("list", "List sprints on a board");
    SprintListArgs::declare(list);
    Command current("current", "Show the current sprint on a board");
    SprintCurrentArgs::declare(current);
    Command create("create", "Create a new sprint on a board");
    SprintCreateArgs::declare(create);
    Command update("update", "Update an existing sprint (rename and / or change dates)");
    SprintUpdateArgs::declare(update);
    sprint.subcommand(std::move(list))
        .subcommand(std::move(current))
        .subcommand(std::move(create))
        .subcommand(std::move(update));
}

SprintCommands SprintCommands::from_matches(const Matches& sprint) {
    auto [name, m] = sprint.required_subcommand();
    if (name == "list") return {List{SprintListArgs::from_matches(*m)}};
    if (name == "current") return {Current{SprintCurrentArgs::from_matches(*m)}};
    if (name == "create") return {Create{SprintCreateArgs::from_matches(*m)}};
    if (name == "update") return {Update{SprintUpdateArgs::from_matches(*m)}};
    fail_unknown_subcommand(name);
}

}  // namespace tolv::cli
