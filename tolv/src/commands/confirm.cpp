/*
 * Asks a yes/no question before a destructive step and turns one line of standard input into the
 * decision.
 */
#include "commands/confirm.hpp"

#include <istream>
#include <ostream>
#include <string>

#include "presentation/text.hpp"
#include "youtrack_client/error.hpp"
#include "youtrack_client/text.hpp"

namespace tolv::commands {

bool confirm_destructive(Context& ctx, std::string_view question) {
    ctx.out() << presentation::visible(question);
    ctx.out().flush();  // the question may stay unseen; the answer still decides

    std::istream& in = ctx.in();
    std::string answer;
    // At end of input getline leaves the answer empty, which counts as no; only a bad stream is an
    // error.
    std::getline(in, answer);
    youtrack_client::with_context("read confirmation from stdin", [&] {
        if (in.bad()) throw youtrack_client::Error("standard input could not be read");
        if (!youtrack_client::is_valid_utf8(answer))
            throw youtrack_client::Error("stream did not contain valid UTF-8");
    });
    // For example " Yes " is trimmed and lowercased to "yes", which gives true; "yep" gives false.
    const std::string normalized = youtrack_client::ascii_lower(youtrack_client::trim_unicode(answer));
    return normalized == "y" || normalized == "yes";
}

}  // namespace tolv::commands
