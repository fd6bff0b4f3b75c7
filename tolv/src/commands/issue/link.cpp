/*
 * Resolves the --type argument to a link verb using the server's link types. It then applies the
 * command "<verb> <target>", or "remove <verb> <target>", to the source issue unless this is a dry
 * run. Link and unlink share change_link and differ only in the command text and the report. Names
 * and phrases are matched with ASCII case folding through same_word, while a type name used as the
 * verb is lower-cased with full Unicode tables.
 */
#include "commands/issue/issue.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "youtrack_client/issue_changes.hpp"
#include "youtrack_client/issue_reading.hpp"
#include "youtrack_client/system_services.hpp"
#include "youtrack_client/text.hpp"

namespace tolv::commands::issue::link {

namespace api = youtrack_client::api;
namespace models = youtrack_client::models;

namespace {

// An absent or empty candidate never matches. Sizes are compared first because ASCII lower-casing
// keeps the length.
bool same_word(const std::optional<std::string>& candidate, std::string_view word) {
    return candidate && !candidate->empty() && candidate->size() == word.size() &&
           youtrack_client::ascii_lower(*candidate) == youtrack_client::ascii_lower(word);
}

// Full Unicode lower-casing of a link type's name (the verb when the type has no outward
// phrase), by the system's Unicode tables (ASCII only where those are missing); bytes that are
// not UTF-8 are kept.
std::string unicode_lower(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const auto cp = youtrack_client::decode_utf8(text);
        // A byte that does not decode is copied as it is, and the walk moves on by one byte.
        if (!cp) {
            out += text.front();
            text.remove_prefix(1);
            continue;
        }
        char32_t c = cp->value;
        // ASCII letters are lowered here; only code points from 0x80 up are sent to the system
        // tables.
        if (c >= U'A' && c <= U'Z') {
            c += U'a' - U'A';
        } else if (c >= 0x80) {
            c = youtrack_client::system::unicode_lower(c);
        }
        youtrack_client::append_utf8(out, c);
        text.remove_prefix(cp->length);
    }
    return out;
}

}  // namespace

std::string resolve_link_verb(std::string_view link_type, const std::vector<models::IssueLinkType>& types) {
    const std::string_view word = youtrack_client::trim_unicode(link_type);
    if (word.empty()) throw youtrack_client::Error("link type must not be empty");
    // First pass: phrases win over type names, and within each type the outward phrase is checked
    // before the inward one.
    for (const auto& t : types) {
        if (same_word(t.source_to_target, word)) return *t.source_to_target;
        if (same_word(t.target_to_source, word)) return *t.target_to_source;
    }
    // Second pass, by type name. For example, a type named "Relates" with no outward phrase yields
    // "relates".
    for (const auto& t : types) {
        if (!same_word(t.name, word)) continue;
        if (t.source_to_target && !t.source_to_target->empty()) return *t.source_to_target;
        return unicode_lower(t.name);
    }
    // The error lists each distinct outward phrase once, in sorted order. Sorting is needed so
    // that unique can drop all duplicates.
    std::vector<std::string> phrases;
    for (const auto& t : types) {
        if (t.source_to_target && !t.source_to_target->empty()) phrases.push_back(*t.source_to_target);
    }
    std::sort(phrases.begin(), phrases.end());
    phrases.erase(std::unique(phrases.begin(), phrases.end()), phrases.end());
    std::string available;
    for (const auto& p : phrases) available += (available.empty() ? "" : ", ") + p;
    throw youtrack_client::Error(
        fmt::format("link type '{}' not found; available: {}", link_type, phrases.empty() ? "(none)" : available));
}

namespace {

enum class LinkChange { Link, Unlink };

// Both directions resolve the verb the same way; only the command text and the report differ.
void change_link(Context& ctx, const cli::IssueLinkArgs& args, LinkChange change) {
    const bool unlink = change == LinkChange::Unlink;
    auto& client = ctx.client();
    const auto types = youtrack_client::with_context("fetch /api/issueLinkTypes to resolve link-type verb",
                                                     [&] { return api::list_issue_link_types(client); });
    // The verb is resolved before the dry-run check, so a dry run still reads the link types and
    // still fails on an unknown type.
    const std::string verb = resolve_link_verb(args.link_type, types);
    const std::string command =
        unlink ? fmt::format("remove {} {}", verb, args.target_id) : fmt::format("{} {}", verb, args.target_id);
    const bool dry_run = ctx.dry_run();
    // In a dry run no command is sent, but the report below is still produced with the same
    // command text.
    if (!dry_run) {
        youtrack_client::with_context(fmt::format("apply `{}` to {}", command, args.issue_id),
                                      [&] { api::apply_command_one(client, command, args.issue_id); });
    }
    const char* action = unlink ? "unlink" : "link";
    // The JSON keeps --type as typed, next to the resolved verb and the full command text.
    ctx.report(ChangeReport(args.json)
                   .json(issue_envelope(args.issue_id, action)
                             .add("link_type", args.link_type)
                             .add("verb", verb)
                             .add("command", command)
                             .add("target", args.target_id)
                             .finish(dry_run))
                   .line(dry_run ? fmt::format("DRY-RUN: would {} {} with `{}`.", action, args.issue_id, command)
                                 : fmt::format("{} {} {} {}.", unlink ? "Unlinked" : "Linked", args.issue_id, verb,
                                               args.target_id)));
}

}  // namespace

void run(Context& ctx, const cli::IssueLinkArgs& args) { change_link(ctx, args, LinkChange::Link); }

}  // namespace tolv::commands::issue::link

namespace tolv::commands::issue::unlink {

void run(Context& ctx, const cli::IssueLinkArgs& args) { link::change_link(ctx, args, link::LinkChange::Unlink); }

}  // namespace tolv::commands::issue::unlink
