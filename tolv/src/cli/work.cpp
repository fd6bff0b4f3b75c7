#include "cli/work.hpp"

namespace tolv::cli {

namespace {

constexpr const char* kEnvelopeHelp = "Emit a JSON envelope describing the action instead of a status line";

}  // namespace

void WorkAddArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("issue_id").require());
    c.arg(Arg::positional_arg("minutes", ValueType::U32).require());
    c.arg(Arg::positional_arg("description").require().many());
    c.arg(Arg::flag("json").help_text(kEnvelopeHelp));
    c.group("WorkAddArgs", first);
}

WorkAddArgs WorkAddArgs::from_matches(const Matches& m) {
    WorkAddArgs r;
    r.issue_id = m.text("issue_id");
    r.minutes = m.u32("minutes");
    r.description = m.texts("description");
    r.json = m.flag("json");
    return r;
}

void WorkCheckArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::option("date").help_text("Date to check (YYYY-MM-DD, UTC). Defaults to today"));
    c.arg(Arg::flag("json").help_text("Emit JSON instead of a marker-list"));
    c.group("WorkCheckArgs", first);
}

WorkCheckArgs WorkCheckArgs::from_matches(const Matches& m) {
    WorkCheckArgs r;
    r.date = m.opt_text("date");
    r.json = m.flag("json");
    return r;
}

void WorkListArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("issue_id").require());
    c.arg(Arg::flag("json").help_text("Emit JSON instead of a table"));
    c.group("WorkListArgs", first);
}

WorkListArgs WorkListArgs::from_matches(const Matches& m) {
    WorkListArgs r;
    r.issue_id = m.text("issue_id");
    r.json = m.flag("json");
    return r;
}

void WorkDeleteArgs::declare(Command& c) {
    std::size_t first = c.args.size();
    c.arg(Arg::positional_arg("issue_id").require());
    c.arg(Arg::positional_arg("work_id").require());
    c.arg(Arg::flag("yes").short_('y').help_text("Skip the confirmation prompt"));
    c.arg(Arg::flag("json").help_text(kEnvelopeHelp));
    c.group("WorkDeleteArgs", first);
}

WorkDeleteArgs WorkDeleteArgs::from_matches(const Matches& m) {
    WorkDeleteArgs r;
    r.issue_id = m.text("issue_id");
    r.work_id = m.text("work_id");
    r.yes = m.flag("yes");
    r.json = m.flag("json");
    return r;
}

void WorkCommands::declare(Command& work) {
    Command add("add", "Log a work item");
    WorkAddArgs::declare(add);
    Command check("check", "List issues with no work logged today (or `--date`)");
    WorkCheckArgs::declare(check);
    Command list("list", "Show work-item history for a single issue");
    WorkListArgs::declare(list);
    Command del("delete", "Delete a work item by id");
    WorkDeleteArgs::declare(del);
    work.subcommand(std::move(add)).subcommand(std::move(check)).subcommand(std::move(list)).subcommand(std::move(del));
}

WorkCommands WorkCommands::from_matches(const Matches& work) {
    auto [name, m] = work.required_subcommand();
    if (name == "add") return {Add{WorkAddArgs::from_matches(*m)}};
    if (name == "check") return {Check{WorkCheckArgs::from_matches(*m)}};
    if (name == "list") return {List{WorkListArgs::from_matches(*m)}};
    if (name == "delete") return {Delete{WorkDeleteArgs::from_matches(*m)}};
    fail_unknown_subcommand(name);
}

}  // namespace tolv::cli
