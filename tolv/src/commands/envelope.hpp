#pragma once
// The JSON report a mutating command prints under --json in place of its status line: the
// subject ("issue", "issues" or "project"), "action", the action's own keys, "dry_run" and
// "ok", in that order.
#include <string_view>

#include <nlohmann/json.hpp>

namespace tolv::commands {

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
