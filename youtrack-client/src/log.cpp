/*
 * Keeps one process-wide subscriber in an atomic shared pointer. Every call loads its own
 * reference, so replacing the subscriber from another thread never frees one that is still
 * handling an event. Without a subscriber, enabled is false and emit drops events.
 */
#include "youtrack_client/log.hpp"

#include <atomic>

namespace youtrack_client::log {
namespace {
std::atomic<std::shared_ptr<Subscriber>>& global() {
    static std::atomic<std::shared_ptr<Subscriber>> instance;
    return instance;
}
}  // namespace

void set_subscriber(std::shared_ptr<Subscriber> s) { global().store(std::move(s)); }

std::shared_ptr<Subscriber> subscriber() { return global().load(); }

bool enabled(Level level, std::string_view target) {
    auto s = global().load();
    return s && s->enabled(level, target);
}

void emit(Level level, std::string_view target, std::string_view message, std::vector<Field> fields) {
    auto s = global().load();
    if (!s || !s->enabled(level, target)) return;
    s->event(Event{level, target, message, std::move(fields)});
}

}  // namespace youtrack_client::log
