#include "commands/open.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "platform/process.hpp"
#include "youtrack_client/error.hpp"
#include "youtrack_client/text.hpp"
#include "youtrack_client/url.hpp"

namespace tolv::commands::open {

bool is_web_address(std::string_view url) {
    const auto separator = url.find("://");
    if (separator == std::string_view::npos) return false;
    const std::string scheme = youtrack_client::ascii_lower(url.substr(0, separator));
    if (scheme != "http" && scheme != "https") return false;
    std::string_view authority = url.substr(separator + 3);
    authority = authority.substr(0, authority.find_first_of("/\\?#"));
    // White space or a control character: the URL parser would drop some of them and still read
    // a host, but the opener would get them as they stand.
    if (std::any_of(authority.begin(), authority.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u <= 0x20 || u == 0x7F;
        }))
        return false;
    const auto parsed = youtrack_client::parse_url(fmt::format("{}://{}/", scheme, authority));
    return parsed && parsed->host_kind != youtrack_client::HostKind::None && !parsed->host.empty();
}

void spawn_browser(const std::string& url) {
    youtrack_client::with_context(fmt::format("spawn start {}", url), [&] { platform::launch_browser(url); });
}

void run(Context& ctx, const cli::OpenArgs& args) {
    // Only the address is needed: no client, no token.
    const std::string& configured = ctx.config().url;
    if (configured.empty()) throw youtrack_client::Error("url not set; run 'tolv auth login --base-url <url>'");
    std::string_view base = configured;
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    const std::string url = fmt::format("{}/issue/{}", base, args.issue_id);
    if (args.browser) {
        // The system's opener runs a program or opens a file for anything but a web address.
        // The scheme and host come from the configured url alone, so that is what is named.
        if (!is_web_address(url)) {
            throw youtrack_client::Error(fmt::format(
                "configured url '{}' is not a web address; open --browser needs an absolute http or https address "
                "with a host",
                configured));
        }
        ctx.out().flush();
        spawn_browser(url);
    }
    ctx.line(url);
}

}  // namespace tolv::commands::open
