/*
 * Creates a sprint on an agile board, and defines the shared parser of the --start and --finish
 * dates. The board comes from --board or the configuration and the dates become milliseconds.
 * prepare_create_sprint then builds the write, which dry-run mode prints as compact JSON, while a
 * real run hands it to send_sprint_write and reports the result through sprint_result.
 */
#include <fmt/format.h>

#include "commands/sprint/dates.hpp"
#include "commands/sprint/sprint.hpp"
#include "youtrack_client/agile.hpp"
#include "youtrack_client/json_read.hpp"
#include "youtrack_client/output.hpp"

namespace tolv::commands::sprint {

// An absent option gives nullopt. A present one is parsed as YYYY-MM-DD to midnight UTC, and a
// failure carries the option's name as its context.
std::optional<std::int64_t> parse_date_option(std::string_view option, const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return youtrack_client::with_context(option, [&] { return youtrack_client::output::parse_ymd_to_ms_utc(*text); });
}

namespace create {

// In dry-run mode the board is still looked up (so a wrong name shows), but nothing is written.
void run(Context& ctx, const cli::SprintCreateArgs& args) {
    auto& client = ctx.client();
    // The board and both dates are settled before any request, so a missing board or a bad date
    // fails without contacting the service.
    const std::string board = resolve_board(ctx.config(), args.board);
    const auto start = parse_date_option("--start", args.start);
    const auto finish = parse_date_option("--finish", args.finish);
    const auto write = youtrack_client::with_context(
        "create sprint", [&] { return youtrack_client::api::prepare_create_sprint(client, board, args.name, start, finish); });
    // The dry-run check comes after the write is prepared, so a dry run still catches an unknown
    // board and shows the exact body.
    if (ctx.dry_run()) {
        ctx.report(ChangeReport().line(fmt::format("DRY-RUN: would create sprint '{}' on board '{}' with {}.", args.name,
                                                   board, youtrack_client::json::compact(write.body))));
        return;
    }
    // The prepared write is sent as built; the sprint in the answer is what gets reported.
    const auto sprint = youtrack_client::with_context(
        "create sprint", [&] { return youtrack_client::api::send_sprint_write(client, write); });
    ctx.report(sprint_result(sprint, board, args.json, "Created"));
}

}  // namespace create
}  // namespace tolv::commands::sprint
