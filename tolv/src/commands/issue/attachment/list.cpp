/*
 * Lists an issue's attachments: as JSON under --json, as one line when there are none, or else as
 * a table of id, name, size and creation time. format_size renders the sizes and is also used by
 * get.
 */
#include <cstdio>

#include <fmt/format.h>

#include "commands/issue/attachment/attachment.hpp"
#include "presentation/table.hpp"
#include "youtrack_client/attachments.hpp"
#include "youtrack_client/output.hpp"

namespace tolv::commands::issue::attachment {

namespace api = youtrack_client::api;

std::string format_size(std::int64_t size) {
    if (size < 1024) return fmt::format("{} B", size < 0 ? 0 : size);
    static constexpr const char* units[] = {"KB", "MB", "GB"};
    // 2,621,440 B gives 2560 here, which is at least 1024, so one more division gives 2.50 MB.
    double value = static_cast<double>(size) / 1024.0;
    int unit = 0;
    // Stops at GB, so 5 TiB prints as 5120.00 GB rather than moving on to a larger unit.
    while (unit < 2 && value >= 1024.0) {
        value /= 1024.0;
        ++unit;
    }
    // printf rounds the double's exact value, an exact half to even (1152 B gives 1.12 KB).
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %s", value, units[unit]);
    return text;
}

void list::run(Context& ctx, const cli::IssueAttachmentListArgs& args) {
    auto& client = ctx.client();
    const auto attachments =
        youtrack_client::with_context("list attachments", [&] { return api::list_attachments(client, args.issue_id); });
    // JSON is printed before the emptiness check, so an empty list still yields JSON rather than
    // the text line.
    if (args.json) {
        ctx.json(youtrack_client::json::to_value(attachments));
        return;
    }
    if (attachments.empty()) {
        ctx.line(fmt::format("No attachments on {}.", args.issue_id));
        return;
    }
    presentation::Table table({"ID", "NAME", "SIZE", "CREATED"});
    for (const auto& a : attachments)
        table.add_row({a.id, a.name, format_size(a.size), youtrack_client::output::format_millis(a.created)});
    table.write(ctx.out(), ctx.terminal_width());
    ctx.out() << "\n";
}

}  // namespace tolv::commands::issue::attachment
