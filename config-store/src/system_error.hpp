#pragma once
#include <cerrno>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "youtrack_client/error.hpp"

namespace youtrack_config::detail {

// The operating system's error for `err`, as shown to the user.
inline youtrack_client::Error os_error(int err) {
    return youtrack_client::Error(fmt::format("{} (os error {})", std::strerror(err), err));
}

// Throws `context` over the system error `err`.
[[noreturn]] inline void throw_os_error(std::string context, int err) {
    throw youtrack_client::Error(std::move(context), std::make_exception_ptr(os_error(err)));
}

}  // namespace youtrack_config::detail
