#pragma once
// How a command that changes something tells what it did, or in dry-run mode what it would do.
// Every such runner builds one ChangeReport and hands it to `Context::report`, the one place
// that decides what is printed in which mode:
//
//   - --json asked for and the report has a document: the document as pretty JSON, quiet mode
//     or not;
//   - otherwise its lines on standard output, control characters made visible, unless quiet
//     mode is on and the report is silenced by it (the default).
//
// What differs between commands is data at the call site, not another way of printing: a
// command whose lines are its result rather than a status (auth login, config set, the sprint
// writes, version update) and the "Aborted." answer to a question that was asked in quiet mode
// too mark their report `shown_when_quiet()`; a command without --json never sets a document.
// `auth verify` changes nothing but reports its verdict the same way.
//
//   const bool dry_run = ctx.dry_run();
//   if (!dry_run) api::update_state(client, id, state);
//   ctx.report(ChangeReport(args.json)
//                  .json(ActionEnvelope("issue", id, "set-state").add("state", state).finish(dry_run))
//                  .line(dry_run ? fmt::format("DRY-RUN: would set state of {} to {}.", id, state)
//                                : fmt::format("State updated for {} -> {}.", id, state)));
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "youtrack_client/error.hpp"

namespace tolv::commands {

// A failure after a change was made that says itself what the server now holds and what to do
// next ("article X now holds the text of F, but F could not be rewritten: …; pull it …").
class ChangeOutcomeTold : public youtrack_client::Error {
public:
    using Error::Error;
};

class ChangeReport {
public:
    using Value = nlohmann::ordered_json;

    // `json_asked`: the command's --json flag (false for commands that have none).
    explicit ChangeReport(bool json_asked = false) : json_asked_(json_asked) {}

    // The document printed under --json in place of the lines.
    ChangeReport& json(Value document);
    // One line for people, in the order added.
    ChangeReport& line(std::string text);
    // The lines are printed in quiet mode too.
    ChangeReport& shown_when_quiet();

    // What `Context::report` prints: the document when --json was asked and one was set.
    const Value* document() const { return json_asked_ && document_ ? &*document_ : nullptr; }
    const std::vector<std::string>& lines() const { return lines_; }
    bool silenced_by_quiet() const { return silenced_by_quiet_; }

private:
    bool json_asked_;
    std::optional<Value> document_;
    std::vector<std::string> lines_;
    bool silenced_by_quiet_ = true;
};

// The JSON report of an action: the subject ("issue", "issues" or "project"), "action", the
// action's own keys, then "dry_run" and "ok", in that order.
class ActionEnvelope {
public:
    using Value = nlohmann::ordered_json;

    ActionEnvelope(std::string_view subject_key, Value subject, std::string_view action);

    // The action's own keys, in the order they are added.
    ActionEnvelope& add(std::string_view key, Value value);

    // The report with "dry_run" and "ok" appended.
    Value finish(bool dry_run, bool ok = true) const;

private:
    Value value_;
};

}  // namespace tolv::commands
