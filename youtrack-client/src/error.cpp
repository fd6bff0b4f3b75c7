/*
 * Turns a chain of nested errors into their messages, outermost first, and builds Error values for
 * OS failures and for wrapping the exception in flight. An Error may hold a cause, which
 * error_chain follows until it reaches a non-Error exception or no cause at all.
 */
#include "youtrack_client/error.hpp"

#include <cstring>

#include <fmt/format.h>

namespace youtrack_client {

std::vector<std::string> error_chain(const std::exception_ptr& error) {
    std::vector<std::string> chain;
    std::exception_ptr current = error;
    while (current) {
        try {
            // Rethrowing is the only way to see what an exception_ptr holds. A standard exception,
            // or anything else, ends the chain because it carries no cause.
            std::rethrow_exception(current);
        } catch (const Error& e) {
            chain.push_back(e.message());
            current = e.cause();
        } catch (const std::exception& e) {
            chain.emplace_back(e.what());
            current = nullptr;
        } catch (...) {
            chain.emplace_back("unknown error");
            current = nullptr;
        }
    }
    return chain;
}

std::vector<std::string> error_chain(const std::exception& error) {
    if (const auto* e = dynamic_cast<const Error*>(&error)) {
        std::vector<std::string> chain{e->message()};
        auto rest = error_chain(e->cause());
        chain.insert(chain.end(), rest.begin(), rest.end());
        return chain;
    }
    return {error.what()};
}

Error os_error(int err) { return Error(fmt::format("{} (os error {})", std::strerror(err), err)); }

Error os_error(std::string_view context, int err) {
    // The OS error becomes the cause, so error_chain gives [context, "<strerror text> (os error
    // N)"].
    return Error(std::string(context), std::make_exception_ptr(os_error(err)));
}

void rethrow_with_context(std::string context) {
    // Must be called inside a catch block: std::current_exception is what keeps the caught error
    // as the cause.
    throw Error(std::move(context), std::current_exception());
}

}  // namespace youtrack_client
