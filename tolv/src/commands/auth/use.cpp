#include "commands/auth/auth.hpp"

#include <optional>

#include <fmt/format.h>

#include "youtrack_client/error.hpp"
#include "youtrack_config/files.hpp"
#include "youtrack_config/store_lock.hpp"

namespace tolv::commands::auth::use_cmd {

void run(Context& ctx, const cli::AuthUseArgs& args) {
    const auto store = ctx.instances();
    // Held from the check to the write, so that the pointer never names an instance another
    // command removed meanwhile. Without a directory there is no instance and nothing to lock.
    std::optional<youtrack_config::StoreLock> lock;
    if (!ctx.dry_run() && youtrack_config::metadata_readable(store.app_dir())) lock.emplace(store.app_dir(), lock_wait_notice(ctx.err()));
    if (!store.instance_exists(args.name))
        throw youtrack_client::Error(fmt::format("instance '{}' does not exist; run `tolv auth login --base-url <url>` first "
                                                 "or `tolv auth list` to see what's available",
                                                 args.name));
    if (ctx.dry_run()) {
        ctx.report(ChangeReport().line(fmt::format("DRY-RUN: would set default instance to '{}' (write {})", args.name,
                                                   store.default_pointer_path().string())));
        return;
    }
    store.write_default_pointer(args.name);
    ctx.report(ChangeReport().line(fmt::format("Default instance is now '{}'.", args.name)));
}

}  // namespace tolv::commands::auth::use_cmd
