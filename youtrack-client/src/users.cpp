#include "youtrack_client/users.hpp"

#include <fmt/format.h>

#include "youtrack_client/text.hpp"

namespace youtrack_client::api {

namespace {
constexpr std::string_view kUserFields = "id,login,fullName,email,banned";
}  // namespace

models::User get_user_me(Client& client) {
    const std::string path = fmt::format("/api/users/me?fields={}", kUserFields);
    return call([&] { return client.get_json<models::User>(path); });
}

std::vector<models::User> list_users(Client& client, const std::optional<std::string>& query, std::uint32_t top) {
    std::string path = fmt::format("/api/users?fields={}&$top={}", kUserFields, top);
    if (query && !query->empty()) path += "&query=" + percent_encode(*query);
    return call([&] { return client.get_json<std::vector<models::User>>(path); });
}

models::User get_user(Client& client, std::string_view login) {
    const std::string path = fmt::format("/api/users/{}?fields={}", path_segment(login), kUserFields);
    return call([&] { return client.get_json<models::User>(path); });
}

}  // namespace youtrack_client::api
