/*
 * Turns an article's front matter into the YAML block of a local file and back again. Writing goes
 * through write_yaml, which emits every key in kKeys order and tracks whether the last literal
 * block keeps its trailing line feeds; write then wraps the YAML in fences. Reading finds the
 * opening fence and scans for the first line equal to "---". It hands the text between the fences
 * to parse_yaml, which type-checks each field by its position in kKeys, and keeps the rest as the
 * body minus one blank line.
 */
#include "commands/article/frontmatter.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "platform/sha256.hpp"
#include "youtrack_client/error.hpp"
#include "youtrack_config/yaml.hpp"

namespace tolv::commands::article::frontmatter {

namespace yaml = youtrack_config::yaml;
using youtrack_client::Error;

namespace {

constexpr std::string_view kFence = "---";
// parse_yaml reads the values by their position in this list (0 to 7), so a key added here must
// also be read there at the matching index.
constexpr std::array<std::string_view, 8> kKeys{"id",   "id_readable", "summary", "project",
                                                "parent", "tags",      "updated", "content_sha256"};

// Appends one text entry; returns whether it was written as a literal block, and if so
// whether that block keeps its trailing line feeds ("+").
struct Written {
    bool literal = false;
    bool keep = false;
};

Written append_text(std::string& out, std::string_view key_or_dash, std::string_view value) {
    out.append(key_or_dash);
    Written w;
    // The writer refuses text that is not UTF-8; the style is only asked of text it accepted,
    // since choosing one decodes the text.
    w.keep = yaml::append_scalar(out, value);
    w.literal = yaml::choose_style(value) == yaml::ScalarStyle::Literal;
    return w;
}

std::string write_yaml(const ArticleFrontmatter& fm) {
    std::string out;
    // The document must be ended explicitly when its last literal block keeps its final
    // empty lines: otherwise they would run into whatever follows.
    bool last_literal_keeps = false;
    // Only a literal block updates the flag, so a later plain or quoted entry leaves the last
    // literal's answer in place; `updated` is written unquoted and never counts.
    auto text = [&](std::string_view key_or_dash, std::string_view value) {
        Written w = append_text(out, key_or_dash, value);
        if (w.literal) last_literal_keeps = w.keep;
    };
    text("id:", fm.id);
    text("id_readable:", fm.id_readable);
    text("summary:", fm.summary);
    text("project:", fm.project);
    text("parent:", fm.parent);
    if (fm.tags.empty()) {
        out += "tags: []\n";
    } else {
        out += "tags:\n";
        for (const auto& tag : fm.tags) text("-", tag);
    }
    out += fmt::format("updated: {}\n", fm.updated);
    text("content_sha256:", fm.content_sha256);
    if (last_literal_keeps) out += "...\n";
    return out;
}

// ---- reading -------------------------------------------------------------------------------

using Field = std::optional<yaml::FieldValue>;
using Kind = yaml::FieldValue::Kind;

[[noreturn]] void type_error(std::string_view key, const yaml::FieldValue& value, std::string_view expected) {
    throw yaml::YamlError(fmt::format("{}: {}", key, yaml::type_error(value, expected)));
}

// A missing key yields empty text. The scalar's text is moved out of the field, so each field can
// be read only once.
std::string text_field(std::string_view key, Field& value) {
    if (!value) return {};
    if (value->kind != Kind::Scalar) type_error(key, *value, "a string");
    return std::move(value->scalar.text);
}

std::vector<std::string> tags_field(Field& value) {
    if (!value) return {};
    if (value->kind == Kind::Scalar) {
        // "tags:" with nothing after it.
        if (value->scalar.plain && value->scalar.text.empty()) return {};
        type_error("tags", *value, "a sequence");
    }
    if (value->kind != Kind::Sequence) type_error("tags", *value, "a sequence");
    // Otherwise each item's text becomes one tag, in the order the file lists them.
    if (value->nested) throw yaml::YamlError(fmt::format("tags: every tag must be a string (at {})", value->position));
    std::vector<std::string> tags;
    for (auto& item : value->items) tags.push_back(std::move(item.text));
    return tags;
}

// A plain YAML integer: decimal without a leading zero, or 0x / 0o / 0b digits, with an
// optional sign.
std::optional<std::int64_t> plain_integer(std::string_view t) {
    bool negative = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    // The prefix needs at least one digit after it: "0x" alone (size 2) falls to the leading-zero
    // branch and is refused. Example: "0x1F" gives base 16 and the digits "1F", which is 31.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'o' || t[1] == 'b')) {
        base = t[1] == 'x' ? 16 : t[1] == 'o' ? 8 : 2;
        t.remove_prefix(2);
    } else if (t.size() > 1 && t[0] == '0') {
        return std::nullopt;
    }
    if (t.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    // from_chars accepts no second sign, so "+-5" fails. Leftover characters fail the end check,
    // and values above the uint64 range set an error. Example: "-0x10" reads as -16.
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // 2^63 is accepted only with a minus sign and maps directly to the int64 minimum, because
        // negating it as an int64 would overflow.
        if (magnitude > max + 1) return std::nullopt;
        return magnitude == max + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > max) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

std::int64_t updated_field(Field& value) {
    if (!value) return 0;
    // A quoted number is refused: only a plain scalar is taken as an integer.
    if (value->kind != Kind::Scalar || !value->scalar.plain) type_error("updated", *value, "i64");
    auto number = plain_integer(value->scalar.text);
    if (!number) type_error("updated", *value, "i64");
    return *number;
}

ArticleFrontmatter parse_yaml(std::string_view text) {
    auto values = yaml::read_fields(text, "struct ArticleFrontmatter", kKeys);
    ArticleFrontmatter fm;
    fm.id = text_field("id", values[0]);
    fm.id_readable = text_field("id_readable", values[1]);
    fm.summary = text_field("summary", values[2]);
    fm.project = text_field("project", values[3]);
    fm.parent = text_field("parent", values[4]);
    fm.tags = tags_field(values[5]);
    fm.updated = updated_field(values[6]);
    fm.content_sha256 = text_field("content_sha256", values[7]);
    return fm;
}

// The length of the fence line at the start of `text` ("---" and "\n" or "\r\n"), or 0.
std::size_t opening_fence(std::string_view text) {
    if (text.starts_with("---\n")) return 4;
    if (text.starts_with("---\r\n")) return 5;
    return 0;
}

}  // namespace

// The hash covers the content exactly as the service returned it; push compares it with a hash of
// the file's body to tell whether the body was edited. A missing project or parent stays empty.
ArticleFrontmatter ArticleFrontmatter::from_article(const youtrack_client::models::Article& article) {
    ArticleFrontmatter fm;
    fm.id = article.id;
    fm.id_readable = article.id_readable;
    fm.summary = article.summary;
    if (article.project) fm.project = article.project->short_name;
    if (article.parent_article) fm.parent = article.parent_article->id;
    for (const auto& tag : article.tags) fm.tags.push_back(tag.name);
    fm.updated = article.updated;
    fm.content_sha256 = platform::sha256_hex(article.content);
    return fm;
}

std::string write(const ArticleFrontmatter& frontmatter, std::string_view body) {
    std::string yaml_text = youtrack_client::with_context("serialize frontmatter", [&] { return write_yaml(frontmatter); });
    std::string out;
    // The 16 extra bytes cover the 9 bytes of the two fences and the blank line.
    out.reserve(yaml_text.size() + body.size() + 16);
    out += "---\n";
    out += yaml_text;
    // read strips this blank line again, so the body comes back byte for byte.
    out += "---\n\n";
    out.append(body);
    return out;
}

ArticleFile read(std::string_view text) {
    const std::size_t start = opening_fence(text);
    if (start == 0) {
        throw Error("missing opening `---` frontmatter fence; file was not produced by `tolv article pull`");
    }
    // The closing fence: the first line that is "---" once its line ends are taken off.
    std::size_t line = start;
    std::optional<std::size_t> fence_line;
    std::size_t after_fence = 0;
    // The scan starts after the opening fence. The last line may lack a line feed, in which case
    // `next` falls back to the end of the text.
    while (line < text.size()) {
        std::size_t end = text.find('\n', line);
        std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view content = text.substr(line, next - line);
        while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) content.remove_suffix(1);
        if (content == kFence) {
            fence_line = line;
            after_fence = next;
            break;
        }
        line = next;
    }
    if (!fence_line) throw Error("missing closing `---` frontmatter fence");

    ArticleFile file;
    file.frontmatter = youtrack_client::with_context(
        "parse YAML frontmatter", [&] { return parse_yaml(text.substr(start, *fence_line - start)); });
    std::string_view body = text.substr(after_fence);
    // Only one blank line is dropped, matching the one write adds; any further blank lines belong
    // to the body.
    if (body.starts_with("\r\n")) {
        body.remove_prefix(2);
    } else if (body.starts_with("\n")) {
        body.remove_prefix(1);
    }
    file.body = std::string(body);
    return file;
}

}  // namespace tolv::commands::article::frontmatter
