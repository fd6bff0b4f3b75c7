/*
 * Defines the bindings of the sprint records: for each subcommand, a list pairing a record field
 * with an option, a flag or a positional description. Every subcommand takes the same optional
 * board option, described by one shared constant. Only create's name and update's sprint are
 * required.
 */
#include "cli/sprint.hpp"

namespace tolv::cli {

namespace {

// The board field is optional, so it stays empty when the option is absent; the fallback this text
// describes is not applied in these bindings.
constexpr const char* kBoardHelp = "Board name (defaults to the `board` config value)";

}  // namespace

Bindings<SprintListArgs> SprintListArgs::bindings() {
    using R = SprintListArgs;
    return {
        bind(&R::board, Arg::option("board").help_text(kBoardHelp)),
        bind(&R::json, Arg::flag("json").help_text("Emit JSON instead of a table")),
    };
}

Bindings<SprintCurrentArgs> SprintCurrentArgs::bindings() {
    using R = SprintCurrentArgs;
    return {
        bind(&R::board, Arg::option("board").help_text(kBoardHelp)),
        bind(&R::json, Arg::flag("json").help_text("Emit JSON instead of a table")),
    };
}

Bindings<SprintCreateArgs> SprintCreateArgs::bindings() {
    using R = SprintCreateArgs;
    return {
        bind(&R::board, Arg::option("board").help_text(kBoardHelp)),
        bind(&R::name, Arg::option("name").require().help_text("Name of the new sprint")),
        bind(&R::start, Arg::option("start").help_text("Start date as `YYYY-MM-DD` UTC. Optional")),
        bind(&R::finish, Arg::option("finish").help_text("Finish date as `YYYY-MM-DD` UTC. Optional")),
        bind(&R::json, Arg::flag("json").help_text("Emit JSON instead of a status line")),
    };
}

Bindings<SprintUpdateArgs> SprintUpdateArgs::bindings() {
    using R = SprintUpdateArgs;
    return {
        bind(&R::sprint, Arg::positional_arg("sprint").require().help_text("Existing sprint name on the board")),
        bind(&R::board, Arg::option("board").help_text(kBoardHelp)),
        bind(&R::name, Arg::option("name").help_text("New name to rename the sprint to")),
        bind(&R::start, Arg::option("start").help_text("New start date as `YYYY-MM-DD` UTC")),
        bind(&R::finish, Arg::option("finish").help_text("New finish date as `YYYY-MM-DD` UTC")),
        bind(&R::json, Arg::flag("json").help_text("Emit JSON instead of a status line")),
    };
}

}  // namespace tolv::cli
