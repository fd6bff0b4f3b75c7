/*
 * Builds ApiError values. Each named constructor sets the kind, a fixed message and the names that
 * message reports, and debug_string shows the kind with those names. path_segment, which every id
 * in a request path passes through, lives here too.
 */
#include <fmt/format.h>

#include "youtrack_client/api.hpp"
#include "youtrack_client/text.hpp"

namespace youtrack_client::api {

ApiError::ApiError(Kind kind, std::string message, std::exception_ptr cause)
    : Error(std::move(message), std::move(cause)), kind_(kind) {}

ApiError ApiError::client(ClientError error) {
    ApiError e(Kind::Client, error.message(), error.cause());
    // The message and cause are read from the client error before it is moved into the error.
    e.client_error_ = std::move(error);
    return e;
}

ApiError ApiError::board_not_found(std::string board) {
    ApiError e(Kind::BoardNotFound, fmt::format("board '{}' not found", board), nullptr);
    e.board_ = std::move(board);
    return e;
}

ApiError ApiError::sprint_not_found(std::string sprint, std::string board) {
    ApiError e(Kind::SprintNotFound, fmt::format("sprint '{}' not found on board '{}'", sprint, board), nullptr);
    e.sprint_ = std::move(sprint);
    e.board_ = std::move(board);
    return e;
}

ApiError ApiError::invalid(std::string message) { return ApiError(Kind::Invalid, std::move(message), nullptr); }

// {:?} writes each name quoted and escaped, so board DEMO gives BoardNotFound("DEMO"). A kind
// outside the switch falls back to the plain message.
std::string ApiError::debug_string() const {
    switch (kind_) {
        case Kind::Client: return fmt::format("Client({})", client_error_->debug_string());
        case Kind::BoardNotFound: return fmt::format("BoardNotFound({:?})", board_);
        case Kind::SprintNotFound: return fmt::format("SprintNotFound({:?}, {:?})", sprint_, board_);
        case Kind::Invalid: return fmt::format("Invalid({:?})", message_);
    }
    return message_;
}

std::string path_segment(std::string_view value) {
    // These three would drop out of the path or climb above it once the URL is resolved, so they
    // are refused. Anything else is encoded, so "a/b" becomes "a%2Fb".
    if (value.empty() || value == "." || value == "..")
        throw ApiError::invalid(fmt::format("'{}' cannot be used as an id in a request path", value));
    return percent_encode(value);
}

}  // namespace youtrack_client::api
