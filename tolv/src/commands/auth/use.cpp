#include "commands/auth/auth.hpp"

#include <fmt/format.h>

#include "youtrack_client/error.hpp"

namespace tolv::commands::auth::use_cmd {

void run(Context& ctx, const cli::AuthUseArgs& args) {
    const auto store = ctx.instances();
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
