#pragma once
// User accounts of the service.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "youtrack_client/api.hpp"

namespace youtrack_client::api {

// The account that owns the token, as the token's own server tells it. Only an answer that
// came from the base URL's origin at every hop proves it: a redirect to another origin fails
// with "the token check was redirected to {url}, another origin than {base url}; the token was
// not checked". The answer must pass `check_user_answer`.
models::User get_user_me(Client& client);

// Whether `body`, a 2xx answer of /api/users/me from `url`, names a user: an object that is no
// error object (`error` or `error_description`), that carries the ids its `fields` ask for, and
// whose `login` is a text that is not blank. Else throws ApiError::Invalid "the answer from
// {url} names no user ({why}); it proves nothing about the token".
void check_user_answer(const std::string& url, std::string_view body);

// Up to `top` accounts (one request, `top` as given); `query` filters them when present and not empty.
std::vector<models::User> list_users(Client& client, const std::optional<std::string>& query, std::uint32_t top);

// One account by login.
models::User get_user(Client& client, std::string_view login);

}  // namespace youtrack_client::api
