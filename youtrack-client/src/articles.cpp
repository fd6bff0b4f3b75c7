/*
 * Knowledge-base articles: listing, reading, creating, updating and deleting them. Each call that
 * returns an article hands the raw answer to read_article_answer. That function decodes the answer
 * as an article and separately records whether summary and updated really came with it and whether
 * it looks like an error object. Decoding alone would let a missing key pass unnoticed. A create
 * turns the project short name into an id first, and every id in a path goes through path_segment.
 */
#include "youtrack_client/articles.hpp"

#include <fmt/format.h>

#include "youtrack_client/paging.hpp"
#include "youtrack_client/projects.hpp"
#include "youtrack_client/text.hpp"

namespace youtrack_client::api {
namespace {
// Only the keys of an article answer that a missing key would fake, as they came.
struct FakedKeys {
    // Each member is set only when its key is in the answer, whatever its JSON type. The types are
    // judged afterwards.
    std::optional<json::Value> summary, updated, error, error_description;
};
}  // namespace
}  // namespace youtrack_client::api

namespace youtrack_client::json {
// Lets json::decode read FakedKeys from the same object as an article, looking at these four keys
// only.
template <>
struct Record<api::FakedKeys> {
    static constexpr std::string_view name = "Article";
    static constexpr auto fields =
        std::make_tuple(field("summary", &api::FakedKeys::summary), field("updated", &api::FakedKeys::updated),
                        field("error", &api::FakedKeys::error),
                        field("error_description", &api::FakedKeys::error_description));
};
}  // namespace youtrack_client::json

namespace youtrack_client::api {

namespace {

bool is_blank(std::string_view text) { return trim_unicode(text).empty(); }

std::string article_path(std::string_view id) {
    return fmt::format("/api/articles/{}?fields={}", path_segment(id), ARTICLE_FIELDS);
}

// The answer `body` from `url` read as an article, with the keys it carries.
ArticleAnswer read_article_answer(Client& client, const std::string& url, std::string_view body) {
    // The full decode comes first, so an answer that is no article fails here before its keys are
    // looked at.
    ArticleAnswer answer{client.decode_kept<models::Article>(url, body)};
    // An article given as an array of its values (which the service never sends) fails here
    // and counts as one without either key.
    try {
        const FakedKeys keys = json::decode<FakedKeys>(body);
        // A key present with the wrong type counts as missing. An updated given as a string, or a
        // summary given as a number, sets the flag to false.
        answer.carries_updated = keys.updated && keys.updated->is_number_integer();
        answer.carries_summary = keys.summary && keys.summary->is_string();
        // The presence of either key marks an error object, whatever its value.
        answer.error_object = keys.error || keys.error_description;
    } catch (const json::JsonError&) {
    }
    return answer;
}

}  // namespace

// With a project, the query is "project: {DEMO}" for project DEMO, followed by a space and the
// text when the text is not blank: "project: {DEMO} login bug". Without a project, it is the text
// as given, blank or not, or an empty string when there is no text.
std::string article_query(std::optional<std::string_view> project, std::optional<std::string_view> text) {
    if (project) {
        std::string query = fmt::format("project: {{{}}}", *project);
        if (text && !is_blank(*text)) {
            query += ' ';
            query.append(*text);
        }
        return query;
    }
    return text ? std::string(*text) : std::string();
}

std::vector<models::Article> list_articles(Client& client, std::optional<std::string_view> project,
                                           std::optional<std::string_view> text, std::optional<std::uint32_t> top) {
    std::string path = fmt::format("/api/articles?fields={}", ARTICLE_LIST_FIELDS);
    // An empty query adds no parameter. The query is percent-encoded as a whole, spaces and braces
    // included.
    if (const std::string query = article_query(project, text); !query.empty()) {
        path += "&query=" + percent_encode(query);
    }
    // Without top, every page is read. With top, one request asks for that many items, and a top
    // of 0 is sent as it is.
    if (!top) return fetch_all_pages<models::Article>(client, path);
    path += fmt::format("&$top={}", *top);
    return call([&] { return client.get_json<std::vector<models::Article>>(path); });
}

models::Article get_article(Client& client, std::string_view id) {
    const std::string path = article_path(id);
    return call([&] { return client.get_json<models::Article>(path); });
}

ArticleAnswer get_article_answer(Client& client, std::string_view id) {
    // The full URL is built here because read_article_answer takes it along with the body. The
    // request goes to that URL with retries.
    const std::string url = client.base_url() + article_path(id);
    return call([&] { return read_article_answer(client, url, client.get_with_retry(url, "application/json").body); });
}

ArticleAnswer create_article(Client& client, std::string_view project, std::string_view summary,
                             std::string_view content, std::optional<std::string_view> parent) {
    // Both checks run before any request, including the project lookup. The summary is sent
    // untrimmed.
    if (is_blank(project)) throw ApiError::invalid("project short name is required");
    if (is_blank(summary)) throw ApiError::invalid("article summary is required");
    const std::string project_id = resolve_project_id(client, project);
    json::Value body = json::Value::object();
    body["project"] = {{"id", project_id}};
    body["summary"] = std::string(summary);
    body["content"] = std::string(content);
    // An empty parent id counts as no parent.
    if (parent && !parent->empty()) body["parentArticle"] = {{"id", std::string(*parent)}};
    const std::string path = fmt::format("/api/articles?fields={}", ARTICLE_FIELDS);
    return call([&] {
        return read_article_answer(client, client.base_url() + path, client.post_answer(path, body));
    });
}

ArticleAnswer update_article(Client& client, std::string_view id, std::optional<std::string_view> summary,
                             std::optional<std::string_view> content) {
    // Checked before any request. Only the given fields go into the body, so an empty summary or
    // content is still sent.
    if (!summary && !content) throw ApiError::invalid("nothing to update: pass at least one of summary, content");
    const std::string path = article_path(id);
    json::Value body = json::Value::object();
    if (summary) body["summary"] = std::string(*summary);
    if (content) body["content"] = std::string(*content);
    return call([&] {
        // The article id is passed to post_answer along with the path and body.
        return read_article_answer(client, client.base_url() + path, client.post_answer(path, body, id));
    });
}

void delete_article(Client& client, std::string_view id) {
    // The path carries no fields parameter, since no article is read back.
    const std::string path = fmt::format("/api/articles/{}", path_segment(id));
    call([&] { client.delete_ignore(path); });
}

}  // namespace youtrack_client::api
