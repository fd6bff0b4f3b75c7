#pragma once
// User accounts of the service.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "youtrack_client/api.hpp"

namespace youtrack_client::api {

// The account that owns the token.
models::User get_user_me(Client& client);
// The same, as the token's own server tells it: an answer that a redirect brought from another
// origin, where the token does not go, proves nothing about the token and fails with "the token
// check was redirected to {url}, another origin than {base url}; the token was not checked".
models::User get_token_owner(Client& client);

// Up to `top` accounts (one request, `top` as given); `query` filters them when present and not empty.
std::vector<models::User> list_users(Client& client, const std::optional<std::string>& query, std::uint32_t top);

// One account by login.
models::User get_user(Client& client, std::string_view login);

}  // namespace youtrack_client::api
