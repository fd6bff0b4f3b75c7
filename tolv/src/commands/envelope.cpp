/*
 * Builds the report as an ordered JSON object, so keys print in the order they were set: the
 * subject and "action" first, then each add, then the two flags from finish.
 */
#include "commands/envelope.hpp"

#include <string>
#include <utility>

namespace tolv::commands {

ActionEnvelope::ActionEnvelope(std::string_view subject_key, Value subject, std::string_view action)
    : value_(Value::object()) {
    value_[std::string(subject_key)] = std::move(subject);
    value_["action"] = std::string(action);
}

ActionEnvelope& ActionEnvelope::add(std::string_view key, Value value) {
    value_[std::string(key)] = std::move(value);
    return *this;
}

ActionEnvelope::Value ActionEnvelope::finish(bool dry_run, bool ok) const {
    // Works on a copy, so the envelope gains no flags and finish can be called again.
    Value out = value_;
    out["dry_run"] = dry_run;
    out["ok"] = ok;
    return out;
}

}  // namespace tolv::commands
