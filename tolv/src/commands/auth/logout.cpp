#include "commands/auth/auth.hpp"

#include <optional>

#include <fmt/format.h>

#include "youtrack_client/error.hpp"
#include "youtrack_config/files.hpp"
#include "youtrack_config/store_lock.hpp"

namespace tolv::commands::auth::logout {

using youtrack_client::Error;

void run(Context& ctx, const cli::AuthLogoutArgs& args) {
    const auto store = ctx.instances();
    // Held from reading the pointer to removing the files, so that a default set by another
    // command meanwhile is neither missed nor cleared by mistake. Without a directory there is
    // no instance and nothing to lock.
    std::optional<youtrack_config::StoreLock> lock;
    if (!ctx.dry_run() && youtrack_config::metadata_readable(store.app_dir())) lock.emplace(store.app_dir(), lock_wait_notice(ctx.err()));
    std::string target;
    if (args.name) {
        target = *args.name;
    } else if (auto pointer = store.read_default_pointer()) {
        target = *pointer;
    } else {
        throw Error("no instance name supplied and no default set; pass a name or run `tolv auth list`");
    }
    if (!store.instance_exists(target)) throw Error(fmt::format("instance '{}' does not exist", target));

    const bool is_default = store.read_default_pointer() == target;
    // Checked before the dry-run test: the report must not promise what the real run refuses.
    if (is_default && !args.force)
        throw Error(fmt::format("'{}' is the default instance; switch the default with `tolv auth use <other>` first or "
                                "pass `--force`",
                                target));
    if (ctx.dry_run()) {
        ctx.report(ChangeReport().line(fmt::format("DRY-RUN: would delete {}{}", store.instance_path(target).string(),
                                                   is_default ? " and clear the default pointer" : "")));
        return;
    }

    store.delete_(target);
    if (is_default) {
        const auto pointer = store.default_pointer_path();
        if (auto err = youtrack_config::remove_file(pointer, true)) {
            throw Error(fmt::format("instance '{}' removed but failed to clear default pointer: {}", target,
                                    err->message()));
        }
    }
    ChangeReport report;
    report.line(fmt::format("Removed instance '{}'.", target));
    if (is_default) report.line("(Was the default; no instance is currently default.)");
    ctx.report(report);
}

}  // namespace tolv::commands::auth::logout
