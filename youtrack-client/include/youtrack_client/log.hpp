#pragma once
// A small structured logging facade: levelled events with a target (the module path that
// raises them), a message and named fields. One process-wide subscriber decides what is
// shown and how; without one, events are dropped.
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace youtrack_client::log {

enum class Level { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

struct Field {
    std::string name;
    std::string value;
};

struct Event {
    Level level;
    std::string_view target;
    std::string_view message;
    std::vector<Field> fields;
};

class Subscriber {
public:
    virtual ~Subscriber() = default;
    virtual bool enabled(Level level, std::string_view target) const = 0;
    virtual void event(const Event& event) = 0;
};

// Installs the process-wide subscriber (null removes it). Meant to be called once at start-up
// (and by tests); events may be raised from any thread afterwards.
void set_subscriber(std::shared_ptr<Subscriber> subscriber);
std::shared_ptr<Subscriber> subscriber();

bool enabled(Level level, std::string_view target);
void emit(Level level, std::string_view target, std::string_view message, std::vector<Field> fields = {});

inline void error(std::string_view target, std::string_view message, std::vector<Field> fields = {}) {
    emit(Level::Error, target, message, std::move(fields));
}
inline void warn(std::string_view target, std::string_view message, std::vector<Field> fields = {}) {
    emit(Level::Warn, target, message, std::move(fields));
}
inline void info(std::string_view target, std::string_view message, std::vector<Field> fields = {}) {
    emit(Level::Info, target, message, std::move(fields));
}
inline void debug(std::string_view target, std::string_view message, std::vector<Field> fields = {}) {
    emit(Level::Debug, target, message, std::move(fields));
}
inline void trace(std::string_view target, std::string_view message, std::vector<Field> fields = {}) {
    emit(Level::Trace, target, message, std::move(fields));
}

}  // namespace youtrack_client::log
