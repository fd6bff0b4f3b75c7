#include "commands/open.hpp"

#include <fmt/format.h>

#include "platform/process.hpp"
#include "youtrack_client/error.hpp"

namespace tolv::commands::open {

void spawn_browser(const std::string& url) {
    youtrack_client::with_context(fmt::format("spawn start {}", url), [&] { platform::launch_browser(url); });
}

void run(Context& ctx, const cli::OpenArgs& args) {
    // Only the address is needed: no client, no token.
    std::string_view base = ctx.config().url;
    if (base.empty()) throw youtrack_client::Error("url not set; run 'tolv auth login --base-url <url>'");
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    const std::string url = fmt::format("{}/issue/{}", base, args.issue_id);
    if (args.browser) {
        ctx.out().flush();
        spawn_browser(url);
    }
    ctx.line(url);
}

}  // namespace tolv::commands::open
