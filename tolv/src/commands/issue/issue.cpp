/*
 * Dispatches the issue subcommands and holds the helpers they share: reading a body from an inline
 * option, a file or standard input, joining words, and starting the JSON envelope of a change. run
 * loads the configuration before routing, so every subcommand works from the same one. A body from
 * either source is capped at 64 MiB, must be valid UTF-8, and loses a leading byte-order mark
 * before it is used.
 */
#include "commands/issue/issue.hpp"

#include <istream>
#include <optional>

#include <fmt/format.h>

#include "commands/io.hpp"
#include "commands/issue/attachment/attachment.hpp"
#include "commands/route.hpp"
#include "youtrack_client/error.hpp"
#include "youtrack_client/text.hpp"
#include "youtrack_config/files.hpp"

namespace tolv::commands::issue {

void run(Context& ctx, const cli::IssueCommands& commands) {
    // One configuration for the whole command, loaded before any subcommand looks at its
    // arguments; each subcommand then builds its client from it.
    ctx.config();
    using C = cli::IssueCommands;
    // route calls the handler for the alternative that commands holds. Sprint and Tag nest a
    // second route over their own subcommands.
    route(
        commands,
        [&](const C::Create& a) { create::run(ctx, a); },
        [&](const C::Update& a) { update::run(ctx, a); },
        [&](const C::Delete& a) { delete_::run(ctx, a); },
        [&](const C::Comment& a) { comment::run(ctx, a); },
        [&](const C::Inspect& a) { inspect::run(ctx, a); },
        [&](const C::History& a) { history::run(ctx, a); },
        [&](const C::Sprint& a) {
            using S = cli::IssueSprintCommands;
            route(
                a.subcommand, [&](const S::Show& s) { sprint_show::run(ctx, s); },
                [&](const S::Set& s) { sprint_set::run(ctx, s); });
        },
        [&](const C::Tag& a) {
            using T = cli::IssueTagCommands;
            route(
                a.subcommand, [&](const T::Add& t) { tag_add::run(ctx, t); },
                [&](const T::Remove& t) { tag_remove::run(ctx, t); });
        },
        [&](const C::Link& a) { link::run(ctx, a); },
        [&](const C::Unlink& a) { unlink::run(ctx, a); },
        [&](const C::Attachment& a) { attachment::run(ctx, a.subcommand); },
        [&](const C::Apply& a) { apply::run(ctx, a); },
        [&](const C::GetField& a) { get_field::run(ctx, a); },
        [&](const C::SetField& a) { set_field::run(ctx, a); },
        [&](const C::SetState& a) { set_state::run(ctx, a); },
        [&](const C::SetEstimation& a) { set_estimation::run(ctx, a); },
        [&](const C::DailySync& a) { daily_sync::run(ctx, a); });
}

namespace {

using youtrack_client::Error;

// Where the bytes stop being UTF-8, as a cause under the caller's context.
Error utf8_error(std::string_view text) {
    // Walks whole code points until decode_utf8 fails, so at ends as the offset of the first bad
    // sequence. For example, two ASCII letters followed by an invalid byte give byte 2.
    std::size_t at = 0;
    while (at < text.size()) {
        auto cp = youtrack_client::decode_utf8(text.substr(at));
        if (!cp) break;
        at += cp->length;
    }
    // In this file the function is called only after is_valid_utf8 has failed, so the walk stops
    // before the end of the text.
    return Error(fmt::format("invalid UTF-8 sequence at byte {}", at));
}

// Body files are text that goes into one request; the bound keeps a wrong path (a disk image,
// /dev/zero) or an endless pipe from exhausting memory.
constexpr std::size_t max_body_size = 64 * 1024 * 1024;

// A body as read, less the byte-order mark that Windows editors start a file with.
std::string body_text(std::string bytes) {
    // Erases as many leading bytes as the stripped view is shorter than the input. With no mark
    // the count is zero and the string is left unchanged.
    bytes.erase(0, bytes.size() - without_byte_order_mark(bytes).size());
    return bytes;
}

std::string read_stdin(Context& ctx) {
    std::istream& in = ctx.in();
    std::optional<std::string> text = read_at_most(in, max_body_size);
    // bad() is checked before the absent result, so a stream error gets its own message. Every
    // failure here is wrapped under the same "read body from stdin" context.
    if (in.bad()) throw Error("read body from stdin", std::make_exception_ptr(Error("standard input could not be read")));
    // An absent result means the input ran past max_body_size. The message gives the cap in MiB,
    // here 64.
    if (!text)
        throw Error("read body from stdin", std::make_exception_ptr(Error(fmt::format(
                                                "standard input is larger than {} MiB", max_body_size / (1024 * 1024)))));
    if (!youtrack_client::is_valid_utf8(*text))
        throw Error("read body from stdin", std::make_exception_ptr(Error("stream did not contain valid UTF-8")));
    return body_text(std::move(*text));
}

std::string read_file(const std::string& path) {
    // The path as typed becomes the context of any read failure, and the read stops at the same
    // cap.
    std::string bytes = youtrack_client::with_context(fmt::format("read body file '{}'", path),
                                                      [&] { return youtrack_config::read_file(path, max_body_size); });
    // Unlike a stdin body, a file's UTF-8 failure carries the byte offset of the first bad
    // sequence as its cause.
    if (!youtrack_client::is_valid_utf8(bytes))
        throw Error(fmt::format("body file '{}' is not valid UTF-8", path), std::make_exception_ptr(utf8_error(bytes)));
    return body_text(std::move(bytes));
}

}  // namespace

std::optional<std::string> read_text_arg(Context& ctx, const std::optional<std::string>& inline_text,
                                         const std::optional<std::string>& file) {
    // A file option, including "-", takes priority, so any inline text given with it is ignored.
    if (file) return *file == "-" ? read_stdin(ctx) : read_file(*file);
    return inline_text;
}

std::string join_words(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) {
        // Comparing addresses with the first element puts spaces only between words, so {"a", "b"}
        // gives "a b" and an empty list gives "".
        if (&w != &words.front()) out += ' ';
        out += w;
    }
    return out;
}

ActionEnvelope issue_envelope(std::string_view issue_id, std::string_view action) {
    // Every issue command's JSON report starts from this "issue" envelope; callers add their own
    // keys after it.
    return ActionEnvelope("issue", std::string(issue_id), action);
}

}  // namespace tolv::commands::issue
