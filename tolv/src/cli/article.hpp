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
    static void declare(Command& c);
    static ArticleListArgs from_matches(const Matches& m);
};

struct ArticleInspectArgs {
    std::string article_id;
    bool full = false;
    bool json = false;
    static void declare(Command& c);
    static ArticleInspectArgs from_matches(const Matches& m);
};

struct ArticlePullArgs {
    std::string article_id;
    std::optional<std::filesystem::path> out;
    bool overwrite = false;
    static void declare(Command& c);
    static ArticlePullArgs from_matches(const Matches& m);
};

struct ArticlePushArgs {
    std::filesystem::path file;
    bool ignore_stale = false;
    bool json = false;
    static void declare(Command& c);
    static ArticlePushArgs from_matches(const Matches& m);
};

struct ArticleCreateArgs {
    std::filesystem::path file;
    std::optional<std::string> project;
    std::optional<std::string> parent;
    std::optional<std::string> summary;
    bool json = false;
    static void declare(Command& c);
    static ArticleCreateArgs from_matches(const Matches& m);
};

struct ArticleDeleteArgs {
    std::string article_id;
    bool yes = false;
    static void declare(Command& c);
    static ArticleDeleteArgs from_matches(const Matches& m);
};

struct ArticleCommands {
    struct List : ArticleListArgs {};
    struct Inspect : ArticleInspectArgs {};
    struct Pull : ArticlePullArgs {};
    struct Push : ArticlePushArgs {};
    struct Create : ArticleCreateArgs {};
    struct Delete : ArticleDeleteArgs {};
    std::variant<List, Inspect, Pull, Push, Create, Delete> value;

    static void declare(Command& article);
    static ArticleCommands from_matches(const Matches& article);
    TOLV_CLI_VISIT
};

}  // namespace tolv::cli
