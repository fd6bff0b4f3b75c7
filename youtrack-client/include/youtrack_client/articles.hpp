#pragma once
// Knowledge-base articles: their records and the operations that list, read, create,
// update and delete them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "youtrack_client/api.hpp"
#include "youtrack_client/json_read.hpp"
#include "youtrack_client/models.hpp"

namespace youtrack_client::models {

// The parent of an article.
struct ArticleRef {
    std::string id;
    std::string id_readable;
    std::string summary;
};

// The project of an article.
struct ArticleProjectRef {
    std::string id;
    std::string short_name;
    std::string name;
};

struct ArticleTag {
    std::string id;
    std::string name;
};

// One knowledge-base article. A list answer carries fewer keys (ARTICLE_LIST_FIELDS); the
// others then keep their defaults.
struct Article {
    std::string id;           // the service's internal id
    std::string id_readable;  // "DEMO-A-1"
    std::string summary;      // the title
    std::string content;      // the Markdown body
    std::int64_t updated = 0;
    std::int64_t created = 0;
    bool has_children = false;
    std::optional<ArticleRef> parent_article;
    std::optional<ArticleProjectRef> project;
    std::vector<ArticleTag> tags;
    std::optional<json::Value> visibility;  // kept as the service sent it
    std::optional<Author> reporter;
};

}  // namespace youtrack_client::models

namespace youtrack_client::json {

template <>
struct Record<models::ArticleRef> {
    static constexpr std::string_view name = "ArticleRef";
    static constexpr auto fields = std::make_tuple(field("id", &models::ArticleRef::id, kNullAsEmpty),
                                                   field("idReadable", &models::ArticleRef::id_readable, kNullAsEmpty),
                                                   field("summary", &models::ArticleRef::summary, kNullAsEmpty));
};

template <>
struct Record<models::ArticleProjectRef> {
    static constexpr std::string_view name = "ArticleProjectRef";
    static constexpr auto fields =
        std::make_tuple(field("id", &models::ArticleProjectRef::id, kNullAsEmpty),
                        field("shortName", &models::ArticleProjectRef::short_name, kNullAsEmpty),
                        field("name", &models::ArticleProjectRef::name, kNullAsEmpty));
};

template <>
struct Record<models::ArticleTag> {
    static constexpr std::string_view name = "ArticleTag";
    static constexpr auto fields = std::make_tuple(field("id", &models::ArticleTag::id, kNullAsEmpty),
                                                   field("name", &models::ArticleTag::name, kNullAsEmpty));
};

// Times and the children flag refuse null; the optional parts read null as absent and are
// written as null when absent.
template <>
struct Record<models::Article> {
    static constexpr std::string_view name = "Article";
    static constexpr auto fields = std::make_tuple(
        field("id", &models::Article::id, kNullAsEmpty), field("idReadable", &models::Article::id_readable, kNullAsEmpty),
        field("summary", &models::Article::summary, kNullAsEmpty),
        field("content", &models::Article::content, kNullAsEmpty), field("updated", &models::Article::updated),
        field("created", &models::Article::created), field("hasChildren", &models::Article::has_children),
        field("parentArticle", &models::Article::parent_article), field("project", &models::Article::project),
        field("tags", &models::Article::tags, kNullAsEmpty), field("visibility", &models::Article::visibility),
        field("reporter", &models::Article::reporter));
};

}  // namespace youtrack_client::json

namespace youtrack_client::api {

// The search text of an article list: the project between braces, then the words; see
// `list_articles`.
std::string article_query(std::optional<std::string_view> project, std::optional<std::string_view> text);

// The articles matching the project and the query text: at most `top` of them when given
// (one request, passed on as "$top"), else all of them, read page by page.
std::vector<models::Article> list_articles(Client& client, std::optional<std::string_view> project,
                                           std::optional<std::string_view> text, std::optional<std::uint32_t> top);

// One article by its internal or readable id.
models::Article get_article(Client& client, std::string_view id);

// An article as the service answered a read or a change, and whether the answer carried the
// keys that the record fills in when they are missing: `updated` as a number (missing reads as
// 0, which says nothing about when the article last changed) and `summary` as a text (missing
// reads as an empty title); and whether it is an error object (`error` or `error_description`
// beside whatever else it carries).
struct ArticleAnswer {
    models::Article article;
    bool carries_updated = false;
    bool carries_summary = false;
    bool error_object = false;
};
// One article as `get_article` reads it.
ArticleAnswer get_article_answer(Client& client, std::string_view id);

// Creates an article in the project with that short name (looked up first); `parent` is
// the internal or readable id of the parent article, left out when absent or empty.
ArticleAnswer create_article(Client& client, std::string_view project, std::string_view summary,
                             std::string_view content, std::optional<std::string_view> parent);

// Changes the title, the body or both (an empty text counts as given).
ArticleAnswer update_article(Client& client, std::string_view id, std::optional<std::string_view> summary,
                             std::optional<std::string_view> content);

void delete_article(Client& client, std::string_view id);

}  // namespace youtrack_client::api
