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

models::User get_token_owner(Client& client) {
    const std::string url = fmt::format("{}/api/users/me?fields={}", client.base_url(), kUserFields);
    return call([&] {
        const client::GetResult answer = client.get_with_retry(url, "application/json");
        if (!client.is_own_origin(answer.url))
            throw ApiError::invalid(fmt::format("the token check was redirected to {}, another origin than {}; the "
                                                "token was not checked",
                                                answer.url, client.base_url()));
        return client.decode_kept<models::User>(url, answer.body);
    });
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
