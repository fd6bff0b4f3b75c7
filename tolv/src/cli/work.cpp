/*
 * Defines the bindings of the work records, each pairing a field with a positional, an option or a
 * flag. add takes three required positionals, check only an optional date, and list one issue.
 * delete takes an issue and a work item plus a confirmation flag.
 */
#include "cli/work.hpp"

namespace tolv::cli {

namespace {

constexpr const char* kEnvelopeHelp = "Emit a JSON envelope describing the action instead of a status line";

}  // namespace

Bindings<WorkAddArgs> WorkAddArgs::bindings() {
    using R = WorkAddArgs;
    return {
        bind(&R::issue_id, Arg::positional_arg("issue_id").require()),
        bind(&R::minutes, Arg::positional_arg("minutes").require()),
        bind(&R::description, Arg::positional_arg("description").require()),
        bind(&R::json, Arg::flag("json").help_text(kEnvelopeHelp)),
    };
}

Bindings<WorkCheckArgs> WorkCheckArgs::bindings() {
    using R = WorkCheckArgs;
    return {
        bind(&R::date, Arg::option("date").help_text("Date to check (YYYY-MM-DD, UTC). Defaults to today")),
        bind(&R::json, Arg::flag("json").help_text("Emit JSON instead of a marker-list")),
    };
}

Bindings<WorkListArgs> WorkListArgs::bindings() {
    using R = WorkListArgs;
    return {
        bind(&R::issue_id, Arg::positional_arg("issue_id").require()),
        bind(&R::json, Arg::flag("json").help_text("Emit JSON instead of a table")),
    };
}

Bindings<WorkDeleteArgs> WorkDeleteArgs::bindings() {
    using R = WorkDeleteArgs;
    return {
        bind(&R::issue_id, Arg::positional_arg("issue_id").require()),
        bind(&R::work_id, Arg::positional_arg("work_id").require()),
        bind(&R::yes, Arg::flag("yes").short_('y').help_text("Skip the confirmation prompt")),
        bind(&R::json, Arg::flag("json").help_text(kEnvelopeHelp)),
    };
}

}  // namespace tolv::cli
