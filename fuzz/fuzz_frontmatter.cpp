// Fuzzes the article file: the reader takes any text, and every front matter the writer is
// given reads back unchanged, body included. The input is split at NUL bytes into the fields
// (id, readable id, summary, project, parent, body, then tags).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "commands/article/frontmatter.hpp"
#include "platform/sha256.hpp"
#include "youtrack_client/error.hpp"

namespace fm = tolv::commands::article::frontmatter;

namespace {

void round_trip(std::string_view data) {
    std::vector<std::string> parts(1);
    for (char c : data) {
        if (c == '\0') parts.emplace_back();
        else parts.back().push_back(c);
    }
    parts.resize(std::max<std::size_t>(parts.size(), 6));
    fm::ArticleFrontmatter f;
    f.id = parts[0];
    f.id_readable = parts[1];
    f.summary = parts[2];
    f.project = parts[3];
    f.parent = parts[4];
    const std::string& body = parts[5];
    f.tags.assign(parts.begin() + 6, parts.end());
    f.updated = static_cast<std::int64_t>(data.size()) - 1000;
    f.content_sha256 = tolv::platform::sha256_hex(body);
    std::string text;
    try {
        text = fm::write(f, body);
    } catch (const youtrack_client::Error&) {
        return;  // not UTF-8: refused, as documented
    }
    const fm::ArticleFile back = fm::read(text);  // a throw here is a finding as well
    if (!(back.frontmatter == f) || back.body != body) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        (void)fm::read(text);
    } catch (const youtrack_client::Error&) {
    }
    round_trip(text);
    return 0;
}
