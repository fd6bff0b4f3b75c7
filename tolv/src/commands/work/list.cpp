/*
 * Lists the work items of one issue in one of three ways: as JSON of the full models, as a
 * one-line notice when there are none, or as a table fitted to the terminal width.
 */
#include <ostream>

#include <fmt/format.h>

#include "commands/work/work.hpp"
#include "presentation/table.hpp"
#include "youtrack_client/json_read.hpp"
#include "youtrack_client/output.hpp"
#include "youtrack_client/work_items.hpp"

namespace tolv::commands::work::list {

namespace {

// Prefers the server's own duration text. Otherwise minutes are turned into seconds for the
// humanizer, e.g. 90 minutes as 5,400 s. Zero or negative minutes leave the cell empty.
std::string duration_cell(const youtrack_client::models::WorkDuration& d) {
    if (!d.presentation.empty()) return d.presentation;
    if (d.minutes >= 1) return youtrack_client::duration::humanize_duration(static_cast<std::uint64_t>(d.minutes) * 60);
    return {};
}

}  // namespace

void run(Context& ctx, const cli::WorkListArgs& args) {
    auto& client = ctx.client();
    const auto items = youtrack_client::with_context(
        "list work items", [&] { return youtrack_client::api::list_work_items(client, args.issue_id); });
    if (args.json) {
        ctx.json(youtrack_client::json::to_value(items));
        return;
    }
    if (items.empty()) {
        ctx.line(fmt::format("No work items on {}.", args.issue_id));
        return;
    }
    presentation::Table table({"ID", "DATE", "DURATION", "AUTHOR", "TEXT"});
    for (const auto& item : items) {
        table.add_row({item.id, youtrack_client::output::format_millis(item.date), duration_cell(item.duration),
                       youtrack_client::output::author_name(item.author), item.text});
    }
    table.write(ctx.out(), ctx.terminal_width());
    ctx.out() << "\n";
}

}  // namespace tolv::commands::work::list
