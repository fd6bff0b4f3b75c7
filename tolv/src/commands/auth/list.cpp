/*
 * Lists the stored instance names and marks the one the default pointer names. The output is
 * either JSON rows of name and default flag, or a two-column table.
 */
#include "commands/auth/auth.hpp"

#include "presentation/table.hpp"
#include "youtrack_client/error.hpp"

namespace tolv::commands::auth::list {

void run(Context& ctx, const cli::AuthListArgs& args) {
    const auto store = ctx.instances();
    const auto names = youtrack_client::with_context("list instances", [&] { return store.list(); });
    // Each read gets its own context label, so a failure says which step broke. A pointer that
    // names no listed instance marks no row.
    const auto default_name = youtrack_client::with_context("read default", [&] { return store.read_default_pointer(); });
    if (args.json) {
        auto rows = nlohmann::ordered_json::array();
        for (const auto& name : names) rows.push_back({{"name", name}, {"default", default_name == name}});
        ctx.json(rows);
        return;
    }
    // In JSON mode an empty store has already been written as an empty array, so this hint appears
    // only in text output.
    if (names.empty()) {
        ctx.line("No instances. Run `tolv auth login --base-url <url>`.");
        return;
    }
    presentation::Table table({"DEFAULT", "NAME"});
    for (const auto& name : names) table.add_row({default_name == name ? "*" : "", name});
    table.write(ctx.out(), ctx.terminal_width());
    ctx.out() << "\n";
}

}  // namespace tolv::commands::auth::list
