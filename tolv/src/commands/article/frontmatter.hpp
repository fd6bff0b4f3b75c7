#pragma once
// The local article file: a YAML front-matter block between "---" fences that says which
// article the file belongs to and what that article looked like when the file was written,
// then the Markdown body byte for byte. Users edit these files by hand and keep them in
// their own repositories, so what `write` produces must read back through `read` unchanged.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "youtrack_client/articles.hpp"

namespace tolv::commands::article::frontmatter {

// The front matter; its fields are the file's keys, in the order they are written. Every
// key is always written; a key missing from a file reads as the empty text, list or 0.
struct ArticleFrontmatter {
    std::string id;                 // the article's internal id
    std::string id_readable;        // "DEMO-A-1"
    std::string summary;            // the title
    std::string project;            // short name of the project, empty when none
    std::string parent;             // internal id of the parent article, empty when none
    std::vector<std::string> tags;  // tag names in the service's order
    std::int64_t updated = 0;       // the article's update time when the file was written
    std::string content_sha256;     // sha256_hex of the content the service had then

    // The front matter of an article as the service returned it.
    static ArticleFrontmatter from_article(const youtrack_client::models::Article& article);

    bool operator==(const ArticleFrontmatter&) const = default;
};

struct ArticleFile {
    ArticleFrontmatter frontmatter;
    std::string body;
};

// The whole file text: "---\n", the YAML, "---\n\n", the body. Fails with "serialize
// frontmatter" over the YAML writer's error.
std::string write(const ArticleFrontmatter& frontmatter, std::string_view body);

// Splits a file text into front matter and body. Fails with a message naming the missing
// fence, or with "parse YAML frontmatter" over the YAML reader's message.
ArticleFile read(std::string_view text);

}  // namespace tolv::commands::article::frontmatter
