/*
 * Builder methods that each return *this, so that calls chain into one expression whose result
 * Context::report or the JSON output reads afterwards.
 */
#include "commands/change_report.hpp"

#include <utility>

namespace tolv::commands {

ChangeReport& ChangeReport::json(Value document) {
    document_ = std::move(document);
    return *this;
}

ChangeReport& ChangeReport::line(std::string text) {
    lines_.push_back(std::move(text));
    return *this;
}

ChangeReport& ChangeReport::shown_when_quiet() {
    silenced_by_quiet_ = false;
    return *this;
}

ActionEnvelope::ActionEnvelope(std::string_view subject_key, Value subject, std::string_view action)
    : value_(Value::object()) {
    // The subject goes first and then action: ordered_json keeps insertion order, and that fixes
    // the key order of the report.
    value_[std::string(subject_key)] = std::move(subject);
    value_["action"] = std::string(action);
}

ActionEnvelope& ActionEnvelope::add(std::string_view key, Value value) {
    value_[std::string(key)] = std::move(value);
    return *this;
}

ActionEnvelope::Value ActionEnvelope::finish(bool dry_run, bool ok) const {
    // Works on a copy, so the envelope is left unchanged and finish can be called again with other
    // flags.
    Value out = value_;
    out["dry_run"] = dry_run;
    out["ok"] = ok;
    return out;
}

}  // namespace tolv::commands
