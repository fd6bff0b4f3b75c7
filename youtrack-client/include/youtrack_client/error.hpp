#pragma once
// The error mechanism shared by every layer of tolv.
//
// Errors are exceptions that derive from `youtrack_client::Error`: a display text and an
// optional cause. A caller adds context by throwing a new `Error` whose cause is the
// exception in flight (`with_context`); nothing replaces a cause. `error_chain` walks the
// chain for the final report, outermost first.
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace youtrack_client {

class Error : public std::exception {
public:
    explicit Error(std::string message, std::exception_ptr cause = nullptr)
        : message_(std::move(message)), cause_(std::move(cause)) {}

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }
    // The next error of the chain, or null.
    virtual std::exception_ptr cause() const noexcept { return cause_; }

protected:
    std::string message_;
    std::exception_ptr cause_;
};

// Display texts of an error and its causes, outermost first. Exceptions that are not
// `Error` contribute their what() text and end the chain.
std::vector<std::string> error_chain(const std::exception_ptr& error);
std::vector<std::string> error_chain(const std::exception& error);

// The operating system's error `err` (an errno value) as shown to people:
// "No such file or directory (os error 2)".
Error os_error(int err);
// `context` over the operating system's error `err`.
Error os_error(std::string_view context, int err);

// Throws `Error(context)` with the exception currently being handled as its cause.
// Must be called from inside a catch block.
[[noreturn]] void rethrow_with_context(std::string context);

// Runs `step`; any exception it throws is wrapped with `context` as the outer message.
template <class Step>
decltype(auto) with_context(std::string_view context, Step&& step) {
    try {
        return std::forward<Step>(step)();
    } catch (...) {
        rethrow_with_context(std::string(context));
    }
}

}  // namespace youtrack_client
