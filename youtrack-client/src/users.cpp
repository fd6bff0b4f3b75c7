/*
 * Reads users from the API: the token's own user, a filtered list and one user by login. Each
 * request runs inside call. Fetching the current user also refuses a redirect to another origin,
 * then checks that the answer body names a user with a non-blank login. A page that merely decodes
 * therefore does not pass as a token check.
 */
#include "youtrack_client/users.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "confirmation.hpp"
#include "youtrack_client/text.hpp"

namespace youtrack_client::api {

namespace {
// The same field list is requested by all three calls.
constexpr std::string_view kUserFields = "id,login,fullName,email,banned";
}  // namespace

// The body must first pass why_unconfirmed with a default ExpectedAnswer, then carry a string
// "login" that is not blank after trim_unicode. Any failure throws ApiError::invalid, naming the
// URL and the reason.
void check_user_answer(const std::string& url, std::string_view body) {
    std::optional<std::string> reason;
    if (auto unconfirmed = client::why_unconfirmed(url, body, client::ExpectedAnswer{})) {
        reason = std::move(unconfirmed->reason);
    } else {
        // An object, as the check above has made sure.
        const auto answer = nlohmann::json::parse(body, nullptr, false);
        // Parsing with exceptions off gives a discarded value on bad JSON, which is not an object
        // and so reports "no login".
        const auto login = answer.is_object() ? answer.find("login") : answer.end();
        if (login == answer.end() || !login->is_string()) reason = "no login";
        else if (trim_unicode(login->get_ref<const std::string&>()).empty()) reason = "a blank login";
    }
    if (reason) throw ApiError::invalid(fmt::format("the answer from {} names no user ({}); it proves nothing about the token", url, *reason));
}

models::User get_user_me(Client& client) {
    const std::string url = fmt::format("{}/api/users/me?fields={}", client.base_url(), kUserFields);
    return call([&] {
        // Redirects are followed only within the base origin; one elsewhere comes back in
        // refused_redirect and is thrown, since the token would otherwise not have been checked
        // against this server.
        const client::GetResult answer = client.get_with_retry(url, "application/json", client::Redirects::OwnOrigin);
        if (answer.refused_redirect)
            throw ApiError::invalid(fmt::format("the token check was redirected to {}, another origin than {}; the "
                                                "token was not checked",
                                                *answer.refused_redirect, client.base_url()));
        models::User user = client.decode_kept<models::User>(url, answer.body);
        // The check uses the final URL after redirects, so its message names the place that
        // actually answered.
        check_user_answer(answer.url, answer.body);
        return user;
    });
}

std::vector<models::User> list_users(Client& client, const std::optional<std::string>& query, std::uint32_t top) {
    std::string path = fmt::format("/api/users?fields={}&$top={}", kUserFields, top);
    // The query is added only when non-empty, and percent-encoded; $top is always sent.
    if (query && !query->empty()) path += "&query=" + percent_encode(*query);
    return call([&] { return client.get_json<std::vector<models::User>>(path); });
}

models::User get_user(Client& client, std::string_view login) {
    // The login goes in through path_segment rather than raw.
    const std::string path = fmt::format("/api/users/{}?fields={}", path_segment(login), kUserFields);
    return call([&] { return client.get_json<models::User>(path); });
}

}  // namespace youtrack_client::api
