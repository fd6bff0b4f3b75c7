#pragma once
// The configuration of one YouTrack instance, where it came from, and the rule that
// locates the configuration directory.
//
// Every failure is a `youtrack_client::Error` with a chain of causes; nothing here logs or
// prints.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "youtrack_client/client.hpp"
#include "youtrack_config/env.hpp"
#include "youtrack_config/files.hpp"
#include "youtrack_config/secret_string.hpp"

namespace youtrack_config {

// Name of the application directory inside the configuration home.
inline constexpr std::string_view app_dir_name = "tolvane";

// The configuration home: XDG_CONFIG_HOME when set and not empty (as it stands, even when
// relative), else HOME joined with ".config"; "HOME not set" when neither applies.
std::filesystem::path xdg_config_home(const Env& env = Env::process());

// The configuration home joined with "tolvane".
std::filesystem::path app_dir(const Env& env = Env::process());

// Where the active configuration came from.
class ConfigSource {
public:
    struct Instance {
        std::string name;
        bool operator==(const Instance&) const = default;
    };
    struct File {
        std::filesystem::path path;
        bool operator==(const File&) const = default;
    };

    ConfigSource(Instance instance) : value_(std::move(instance)) {}
    ConfigSource(File file) : value_(std::move(file)) {}

    static ConfigSource instance(std::string name) { return ConfigSource(Instance{std::move(name)}); }
    static ConfigSource file(std::filesystem::path path) { return ConfigSource(File{std::move(path)}); }

    // "instance '{}'" with the name, or the file path's display text.
    std::string label() const;

    // The instance name, or null for a file source.
    const std::string* instance_name() const noexcept;
    // The file path, or null for an instance source.
    const std::filesystem::path* file_path() const noexcept;
    // The file that `Config::save_to` writes: the file itself, or the instance's file in the
    // application directory (the configuration home is determined again).
    std::filesystem::path save_path(const Env& env = Env::process()) const;

    const std::variant<Instance, File>& value() const noexcept { return value_; }
    bool operator==(const ConfigSource&) const = default;

private:
    std::variant<Instance, File> value_;
};

// The configuration of one instance. An empty text means that the setting is absent.
struct Config {
    std::string url;             // base URL, stored exactly as given
    SecretString token;          // API token; wiped when dropped or replaced
    std::string default_sprint;  // YAML key default_sprint
    std::string board_name;      // YAML key board_name

    // Reads an instance file. Failures: "config file not found at {}, please run 'tolv
    // auth login --base-url <url>'" over the read error, "parse {}" over the YAML error.
    static Config load(const std::filesystem::path& path);

    // The default (empty) Config when the file's metadata cannot be read, else `load`.
    static Config load_or_default(const std::filesystem::path& path);

    // The configuration a command uses: the `--config` file when given (the instance store
    // is not consulted), else the resolved instance's file (`--instance`, then
    // TOLVANE_INSTANCE, then the default pointer), under the context "load instance '{}'
    // from {}".
    static std::pair<Config, ConfigSource> load_active(const std::optional<std::filesystem::path>& config_path,
                                                       const std::optional<std::string>& instance,
                                                       const Env& env = Env::process());

    // The YAML text of the instance file (url and token always, the others when set).
    std::string to_yaml() const;

    // Writes the instance file owner-only ("serialize config", "create {}", "write {}").
    void save(const std::filesystem::path& path) const;

    // Saves to the file, or to the instance's file in the application directory (the
    // configuration home is determined again).
    void save_to(const ConfigSource& source, const Env& env = Env::process()) const;

    // Sets one value by its command-line key: "url", "token", "sprint" or "board". Any
    // other key fails with "unknown config key: {} (valid: url, token, sprint, board)" and
    // changes nothing.
    void set_value(std::string_view key, std::string_view value);

    // The service client for this configuration; fails when the URL or the token is empty.
    youtrack_client::client::Client client(youtrack_client::client::ClientOptions options = {}) const;

    bool operator==(const Config&) const = default;
};

// "config-" + name + ".yml" in `dir`. Refuses names that could leave the directory or
// break the file name ("/", "\", NUL, "." or ".."), before any path is built.
std::filesystem::path instance_file_path(const std::filesystem::path& dir, std::string_view name);

}  // namespace youtrack_config
