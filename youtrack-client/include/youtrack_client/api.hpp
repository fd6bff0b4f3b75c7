#pragma once
// The API operations: one function per use of the YouTrack REST API that the commands make.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "youtrack_client/client.hpp"
#include "youtrack_client/models.hpp"

namespace youtrack_client::api {

using client::Client;
using client::ClientError;

// The failure of an API operation.
class ApiError : public Error {
public:
    enum class Kind { Client, BoardNotFound, SprintNotFound, Invalid };

    // Transparent: shows exactly the client error and exposes its cause, not the error itself.
    static ApiError client(ClientError error);
    static ApiError board_not_found(std::string board);
    static ApiError sprint_not_found(std::string sprint, std::string board);
    static ApiError invalid(std::string message);

    Kind kind() const noexcept { return kind_; }
    const std::optional<ClientError>& client_error() const noexcept { return client_error_; }
    // "Client(...)", "BoardNotFound(\"Main\")", "SprintNotFound(\"S1\", \"Main\")", "Invalid(\"...\")".
    std::string debug_string() const;

private:
    ApiError(Kind kind, std::string message, std::exception_ptr cause);
    Kind kind_;
    std::optional<ClientError> client_error_;
    std::string board_;
    std::string sprint_;
};

// Runs `request`; a ClientError it throws becomes ApiError::Client.
template <class Request>
decltype(auto) call(Request&& request) {
    try {
        return std::forward<Request>(request)();
    } catch (ClientError& e) {
        throw ApiError::client(std::move(e));
    }
}

// A value for a path segment, percent-encoded. Empty, "." and ".." are refused: they would
// change which resource the path names.
std::string path_segment(std::string_view value);

// Attribute lists sent in "fields" exactly as written.
inline constexpr std::string_view ISSUE_LIST_FIELDS =
    "idReadable,summary,customFields(name,value(login,fullName,presentation,name)),assignee(fullName,login)";
inline constexpr std::string_view INSPECT_ISSUE_FIELDS =
    "idReadable,summary,description,customFields(name,value(login,fullName,presentation,name,minutes))";
inline constexpr std::string_view ACTIVITY_FIELDS =
    "id,timestamp,author(login,fullName),category(id),field(name,customField(name)),added(name,id,localizedName,"
    "shortName,text),removed(name,id,localizedName,shortName,text)";
inline constexpr std::string_view ARTICLE_FIELDS =
    "id,idReadable,summary,content,updated,created,hasChildren,parentArticle(id,idReadable,summary),project(id,"
    "shortName,name),tags(id,name),visibility,reporter(login,fullName)";
inline constexpr std::string_view ARTICLE_LIST_FIELDS =
    "id,idReadable,summary,updated,parentArticle(id,idReadable,summary),project(id,shortName,name)";
inline constexpr std::string_view VCS_PROCESSOR_FIELDS =
    "id,$type,enabled,path,branchSpecification,committers(name),server(id,url)";

// Page size of every paged read.
inline constexpr std::uint32_t PAGE_SIZE = 100;

// ---- Issue search -----------------------------------------------------------------------------

std::vector<models::Issue> fetch_issues_page(Client& client, std::string_view query, std::optional<std::uint32_t> top,
                                             std::optional<std::uint32_t> skip);
std::vector<models::Issue> fetch_issues_all(Client& client, std::string_view query);
// The same issues as fetch_issues_all (sprints filled in, progress logged unless
// `log_progress` is false), handed over a page at a time, so that a caller can keep only what
// it needs of each.
void for_each_issue_page(Client& client, std::string_view query,
                         const std::function<void(std::vector<models::Issue>& page)>& take,
                         bool log_progress = true);
// One request, then each issue's sprints. Pages through the whole result, because the service
// caps a read without "$top" at 42 records.
std::vector<models::Issue> fetch_issues(Client& client, std::string_view query);

}  // namespace youtrack_client::api
