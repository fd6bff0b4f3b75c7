#pragma once
// The instance store: one "config-<name>.yml" per named instance and the pointer file
// "config.yml" naming the default instance, all in the application directory.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "youtrack_config/env.hpp"

namespace youtrack_config::instances {

// The content of "config.yml": the name of the default instance (YAML key `default`).
struct DefaultPointer {
    std::string default_;

    // "default: <name>\n", the name quoted where a plain scalar would read as another type.
    std::string to_yaml() const;
    // Parses the pointer text (errors name "struct DefaultPointer"); the value untrimmed.
    static DefaultPointer from_yaml(std::string_view text);
};

// The first of explicit name, environment value (only when valid UTF-8) and pointer name
// whose text, trimmed of Unicode white space, is not empty; that trimmed text.
std::optional<std::string> resolve_instance_name(const std::optional<std::string>& explicit_name,
                                                 const std::optional<std::string>& env_value,
                                                 const std::optional<std::string>& pointer_name);

// Checks the instance-name rule: a to z, then a to z, 0 to 9 or "-".
void validate_instance_name(std::string_view name);

// The instance name derived from a base URL: the first label of its host, lower-cased.
std::string derive_instance_from_url(std::string_view base_url);

class Instances {
public:
    explicit Instances(std::filesystem::path app_dir) : app_dir_(std::move(app_dir)) {}

    // The store at the application directory; "HOME not set" when the configuration home
    // cannot be determined. Creates nothing.
    static Instances on_disk(const Env& env = Env::process());

    const std::filesystem::path& app_dir() const noexcept { return app_dir_; }

    // Instance names from "config-<name>.yml" entries, sorted by bytes; empty when the
    // directory is missing.
    std::vector<std::string> list() const;

    // The instance to use: the explicit name, then TOLVANE_INSTANCE, then the default
    // pointer (which is read first, so a broken pointer fails even with an explicit name).
    std::string resolve(const std::optional<std::string>& explicit_name, const Env& env = Env::process()) const;

    // The instance file of `name`. The name is not checked against the instance-name rule,
    // but one that could leave the directory ("/", "\", NUL, "." or "..") is refused.
    std::filesystem::path instance_path(std::string_view name) const;

    // Whether the metadata of the instance file can be read (false for names that
    // `instance_path` refuses).
    bool instance_exists(std::string_view name) const;

    std::filesystem::path default_pointer_path() const;

    // The default instance name, or nothing when the pointer is missing or blank.
    std::optional<std::string> read_default_pointer() const;

    // Validates `name` and writes it as the default (owner-only, atomically).
    void write_default_pointer(std::string_view name) const;

    // Validates `name` and removes its instance file; the default pointer is left alone.
    void delete_(std::string_view name) const;

private:
    std::filesystem::path app_dir_;
};

}  // namespace youtrack_config::instances
