/*
 * Declares the records that the article subcommands fill and the group that ties them to their
 * names. ArticleCommands holds one alternative per subcommand, each derived from a record. Each
 * alternative's inherited bindings build its command and fill it.
 */
#pragma once
// Argument records of `article list|inspect|pull|push|create|delete`.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "cli/general.hpp"

namespace tolv::cli {

struct ArticleListArgs {
    std::optional<std::string> project;
    std::optional<std::string> query;
    std::optional<std::uint32_t> top;
    bool json = false;
    static Bindings<ArticleListArgs> bindings();
};

struct ArticleInspectArgs {
    std::string article_id;
    bool full = false;
    bool json = false;
    static Bindings<ArticleInspectArgs> bindings();
};

struct ArticlePullArgs {
    std::string article_id;
    // Empty when the option is absent, because bind sets no default for std::optional fields.
    std::optional<std::filesystem::path> out;
    bool overwrite = false;
    static Bindings<ArticlePullArgs> bindings();
};

struct ArticlePushArgs {
    std::filesystem::path file;
    bool ignore_stale = false;
    bool json = false;
    static Bindings<ArticlePushArgs> bindings();
};

struct ArticleCreateArgs {
    std::filesystem::path file;
    std::optional<std::string> project;
    std::optional<std::string> parent;
    std::optional<std::string> summary;
    bool json = false;
    static Bindings<ArticleCreateArgs> bindings();
};

struct ArticleDeleteArgs {
    std::string article_id;
    bool yes = false;
    static Bindings<ArticleDeleteArgs> bindings();
};

// from_matches fills each alternative's base record through the inherited bindings() and
// initialises the alternative from that record.
struct ArticleCommands {
    struct List : ArticleListArgs {};
    struct Inspect : ArticleInspectArgs {};
    struct Pull : ArticlePullArgs {};
    struct Push : ArticlePushArgs {};
    struct Create : ArticleCreateArgs {};
    struct Delete : ArticleDeleteArgs {};
    std::variant<List, Inspect, Pull, Push, Create, Delete> value;

    // The entries must follow the variant's alternatives in order, List first and Delete last, or
    // check_table fails the build. The parsed name then picks the matching alternative.
    static constexpr auto subcommands = std::make_tuple(
        sub<List>("list", "List Knowledge Base articles"),
        sub<Inspect>("inspect", "Inspect a single article (metadata + content preview)"),
        sub<Pull>("pull", "Download one article to a local Markdown file with YAML frontmatter"),
        sub<Push>("push", "Push edits from a local Markdown file back to YouTrack"),
        sub<Create>("create", "Create a new article from a local Markdown file"),
        sub<Delete>("delete", "Delete an article"));
};

}  // namespace tolv::cli
