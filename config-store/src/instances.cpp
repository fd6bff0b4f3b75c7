/*
 * Finds, names and removes the instance configuration files kept in the application directory, and
 * reads and writes the default pointer file that names the instance to use when none is given. An
 * instance file's name is a prefix, the instance name and a suffix: list() recovers names from
 * directory entries, and instance_path() maps a name back to its file. resolve() picks an instance
 * from an explicit name, then an environment variable, then the pointer file, and throws when none
 * of them gives a non-blank name. Names are checked by validate_instance_name() before the pointer
 * is written or a file is deleted, and derive_instance_from_url() turns the first label of a URL's
 * host into a name.
 */
#include "youtrack_config/instances.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "text.hpp"
#include "youtrack_client/error.hpp"
#include "youtrack_client/url.hpp"
#include "youtrack_config/config.hpp"
#include "youtrack_config/files.hpp"
#include "youtrack_config/yaml.hpp"

namespace fs = std::filesystem;
using youtrack_client::Error;
using youtrack_client::rethrow_with_context;

namespace youtrack_config::instances {
namespace {

// The default pointer shares the directory with the instance files, but list() never takes it for
// one: "config.yml" does not begin with the instance prefix.
constexpr std::string_view pointer_file_name = "config.yml";
// An instance named work is stored as config-work.yml; list() strips these two parts off again to
// recover the name.
constexpr std::string_view instance_prefix = "config-";
constexpr std::string_view instance_suffix = ".yml";

// ASCII only: any other byte, including each byte of a multi-byte UTF-8 character, is not a
// lowercase letter here.
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// Whether two parts of file names name the same thing: Windows ignores the case of letters in
// names ("Config-Work.yml" is the file of instance "Work" there), POSIX does not.
bool same_name_part(std::string_view a, std::string_view b) {
#ifdef _WIN32
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    // ranges::equal also compares lengths, so parts of different sizes never match.
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
#else
    return a == b;
#endif
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether `text`, after the characters that URL parsing strips, starts with a scheme and a
// colon; tells "no scheme at all" apart from other parse failures.
bool has_scheme(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    if (text.empty() || !((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))) return false;
    for (char c : text) {
        if (c == ':') return true;
        // Tab, line feed and carriage return count as scheme characters here, so "ht\ttp:" still
        // counts as having a scheme.
        bool scheme_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '+' || c == '-' ||
                           c == '.' || c == '\t' || c == '\n' || c == '\r';
        if (!scheme_char) return false;
    }
    // No colon at all, as in "example.com", means no scheme.
    return false;
}

}  // namespace

// Writes the pointer as a one-entry mapping under the key default; write_mapping picks the quoting
// style for the name.
std::string DefaultPointer::to_yaml() const {
    std::array<std::pair<std::string_view, std::string_view>, 1> entries{{{"default", default_}}};
    return yaml::write_mapping(entries);
}

// A missing default key or an empty document gives an empty name rather than an error, which
// read_default_pointer treats as no pointer. Other keys are ignored, but a duplicate key or a
// sequence or mapping value throws.
DefaultPointer DefaultPointer::from_yaml(std::string_view text) {
    constexpr std::array<std::string_view, 1> fields{"default"};
    auto values = yaml::read_text_fields(text, "struct DefaultPointer", fields);
    return DefaultPointer{values[0].value_or(std::string())};
}

// Returns the first candidate that is non-blank after Unicode trimming, in the order explicit
// name, environment value, pointer name, and returns it trimmed. For example, an explicit "  " and
// an environment value " work " give "work".
std::optional<std::string> resolve_instance_name(const std::optional<std::string>& explicit_name,
                                                 const std::optional<std::string>& env_value,
                                                 const std::optional<std::string>& pointer_name) {
    auto usable = [](const std::optional<std::string>& candidate) -> std::optional<std::string> {
        if (!candidate) return std::nullopt;
        std::string_view trimmed = text::trim_unicode(*candidate);
        if (trimmed.empty()) return std::nullopt;
        return std::string(trimmed);
    };
    if (auto name = usable(explicit_name)) return name;
    // An environment value that is not valid UTF-8 is passed over, so the pointer file still gets
    // its turn.
    if (env_value && text::is_valid_utf8(*env_value)) {
        if (auto name = usable(env_value)) return name;
    }
    return usable(pointer_name);
}

// Accepts only ASCII: a lowercase letter first, then lowercase letters, digits or '-'. "work-2"
// passes; "2work", "Work" and "wörk" throw. A trailing or doubled '-' is accepted.
void validate_instance_name(std::string_view name) {
    if (name.empty()) throw Error("instance name cannot be empty");
    if (!is_lower(name[0])) throw Error(fmt::format("instance name must start with a lowercase letter: '{}'", name));
    for (std::size_t i = 1; i < name.size(); ++i) {
        char c = name[i];
        if (!is_lower(c) && !is_digit(c) && c != '-') {
            // first_char quotes the whole offending code point rather than one byte of it, so
            // "wörk" reports 'ö'.
            throw Error(fmt::format(
                "instance name contains invalid character '{}': only lowercase letters, digits, and '-' allowed",
                text::first_char(name.substr(i))));
        }
    }
}

std::string derive_instance_from_url(std::string_view base_url) {
    auto url = youtrack_client::parse_url(base_url);
    if (!url) {
        // The cause separates input without any scheme, such as "example.com", from other parse
        // failures.
        throw Error(fmt::format("parse URL {}", base_url),
                    std::make_exception_ptr(Error(has_scheme(base_url) ? "invalid URL" : "relative URL without a base")));
    }
    using youtrack_client::HostKind;
    if (url->host_kind == HostKind::None || url->host.empty()) {
        throw Error(fmt::format("URL has no host: {}", base_url));
    }
    if (url->host_kind == HostKind::Ipv4 || url->host_kind == HostKind::Ipv6) {
        throw Error(fmt::format("cannot derive instance name from IP address {}; pass --instance <name>", url->host));
    }
    const std::string& host = url->host;
    std::size_t dot = host.find('.');
    // dot == 0 covers a host that begins with '.', which would leave an empty label; "localhost"
    // has no dot and fails here too.
    if (dot == std::string::npos || dot == 0) {
        throw Error(fmt::format("cannot derive instance name from single-label host {}; pass --instance <name>", host));
    }
    std::string label = host.substr(0, dot);
    // Only ASCII letters are lowered; any other character in the label is still refused by the
    // validation below.
    std::string lowered = label;
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // The check runs on the lowered label, while the message names the label as it appears in the
    // host.
    youtrack_client::with_context(fmt::format("subdomain {} is not a valid instance name", label),
                                  [&] { validate_instance_name(lowered); });
    return lowered;
}

// The store is rooted at the application directory that app_dir derives from env.
Instances Instances::on_disk(const Env& env) { return Instances(youtrack_config::app_dir(env)); }

// A missing or unreadable directory gives an empty list rather than an error, and entries that are
// not valid UTF-8 are skipped. The size test requires at least one character between prefix and
// suffix, so "config-.yml" is not listed. Names come back sorted in byte order and are not
// validated, so config-My_Team.yml lists as My_Team.
std::vector<std::string> Instances::list() const {
    if (!metadata_readable(app_dir_)) return {};
    std::vector<std::string> names;
    for (const std::string& entry : directory_entry_names(app_dir_)) {
        std::string_view file_name(entry);
        if (!text::is_valid_utf8(file_name)) continue;
        if (file_name.size() > instance_prefix.size() + instance_suffix.size() &&
            same_name_part(file_name.substr(0, instance_prefix.size()), instance_prefix) &&
            same_name_part(file_name.substr(file_name.size() - instance_suffix.size()), instance_suffix)) {
            names.emplace_back(file_name.substr(
                instance_prefix.size(), file_name.size() - instance_prefix.size() - instance_suffix.size()));
        }
    }
    std::stable_sort(names.begin(), names.end());
    return names;
}

// The pointer file is read before the candidates are weighed, so a pointer that cannot be read or
// parsed throws even when an explicit name is given. The chosen name is not checked against the
// instance files.
std::string Instances::resolve(const std::optional<std::string>& explicit_name, const Env& env) const {
    std::optional<std::string> pointer = read_default_pointer();
    std::optional<std::string> env_value = env.get("TOLVANE_INSTANCE");
    if (auto name = resolve_instance_name(explicit_name, env_value, pointer)) return *name;
    throw Error("no instance configured. Run `tolv auth login --base-url <url>` to create one.");
}

fs::path Instances::instance_path(std::string_view name) const { return instance_file_path(app_dir_, name); }

// Any Error thrown while building the path or checking its metadata is reported as false instead
// of being passed on.
bool Instances::instance_exists(std::string_view name) const {
    try {
        return metadata_readable(instance_path(name));
    } catch (const Error&) {
        return false;
    }
}

fs::path Instances::default_pointer_path() const { return app_dir_ / pointer_file_name; }

// A missing or unreadable file, a blank file, a missing default key and a blank value all give
// nullopt. Read and parse failures throw, with the file's path as context. The name is trimmed but
// not validated.
std::optional<std::string> Instances::read_default_pointer() const {
    fs::path path = default_pointer_path();
    if (!metadata_readable(path)) return std::nullopt;
    std::string content;
    try {
        content = read_text_file(path);
    } catch (...) {
        rethrow_with_context(fmt::format("read {}", path.string()));
    }
    // A whitespace-only file counts as no pointer and never reaches the YAML reader.
    if (text::trim_unicode(content).empty()) return std::nullopt;
    DefaultPointer pointer;
    try {
        pointer = DefaultPointer::from_yaml(content);
    } catch (...) {
        rethrow_with_context(fmt::format("parse {}", path.string()));
    }
    std::string_view name = text::trim_unicode(pointer.default_);
    if (name.empty()) return std::nullopt;
    return std::string(name);
}

// Validation comes first, so an invalid name throws before ensure_app_dir runs or anything is
// written.
void Instances::write_default_pointer(std::string_view name) const {
    validate_instance_name(name);
    ensure_app_dir(app_dir_);
    std::string text = youtrack_client::with_context("serialize default pointer",
                                                     [&] { return DefaultPointer{std::string(name)}.to_yaml(); });
    write_secure(default_pointer_path(), text);
}

// Validation comes before the path is built, so a name such as "../x" is refused rather than
// joined to the directory. A missing file throws, and the pointer file is left as it is even when
// it names the deleted instance.
void Instances::delete_(std::string_view name) const {
    validate_instance_name(name);
    fs::path path = instance_path(name);
    if (!metadata_readable(path)) throw Error(fmt::format("instance '{}' does not exist", name));
    // remove_file returns its failure as a value, which becomes the cause of the thrown error.
    if (auto err = remove_file(path)) throw Error(fmt::format("remove {}", path.string()), std::make_exception_ptr(*err));
}

}  // namespace youtrack_config::instances
