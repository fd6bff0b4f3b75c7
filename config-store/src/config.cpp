/*
 * Locates the configuration home, loads and saves instance files, and answers questions about
 * where a configuration came from. Loading reads bounded UTF-8 text, maps the flat YAML keys onto
 * Config, and wipes the file text whether or not parsing succeeds. load_active uses either an
 * explicit file or the resolved instance's file in the application directory. Saving serialises to
 * YAML, writes the file owner-only, and wipes the serialised text afterwards. Failures are
 * rethrown with context added on top of their causes.
 */
#include "youtrack_config/config.hpp"

#include <array>

#include <fmt/format.h>

#include "youtrack_client/paths.hpp"
#include "youtrack_config/instances.hpp"
#include "youtrack_config/yaml.hpp"

namespace fs = std::filesystem;
using youtrack_client::Error;
using youtrack_client::rethrow_with_context;

namespace youtrack_config {
namespace {

// parse_config reads the values by index, so this order must stay url, token, default_sprint,
// board_name.
constexpr std::array<std::string_view, 4> config_fields{"url", "token", "default_sprint", "board_name"};

// The name as it may appear in a message: a NUL byte is shown as "\0".
std::string printable_name(std::string_view name) {
    std::string out;
    for (char c : name) {
        // A name such as "a", NUL, "b" is shown as a\0b, so the message stays printable.
        if (c == '\0') out += "\\0";
        else out += c;
    }
    return out;
}

// The token's text also passes through libyaml's own buffers, which it frees without
// wiping; wiping the file text and the field values we own is as far as we can go.
Config parse_config(std::string_view text) {
    // A key that is absent leaves its field as an empty string, which Config treats as unset.
    auto values = yaml::read_text_fields(text, "struct Config", config_fields);
    Config config;
    if (values[0]) config.url = std::move(*values[0]);
    // The rvalue constructor also wipes the parsed string, so no second copy of the token remains.
    if (values[1]) config.token = SecretString(std::move(*values[1]));
    if (values[2]) config.default_sprint = std::move(*values[2]);
    if (values[3]) config.board_name = std::move(*values[3]);
    return config;
}

}  // namespace

fs::path xdg_config_home(const Env& env) {
    // An empty XDG_CONFIG_HOME falls through to HOME; for example, HOME=/home/u gives
    // /home/u/.config.
    if (auto xdg = env.get("XDG_CONFIG_HOME"); xdg && !xdg->empty()) return youtrack_client::path_from_utf8(*xdg);
    if (auto home = env.get("HOME")) return youtrack_client::path_from_utf8(*home) / ".config";
#ifdef _WIN32
    // Windows seldom sets HOME; the profile directory is the user's home there.
    if (auto profile = env.get("USERPROFILE")) return youtrack_client::path_from_utf8(*profile) / ".config";
#endif
    throw Error("HOME not set");
}

fs::path app_dir(const Env& env) { return xdg_config_home(env) / app_dir_name; }

fs::path instance_file_path(const fs::path& dir, std::string_view name) {
    // The name becomes part of a file name: it must not be able to name another directory.
    if (name == "." || name == ".." || name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
        throw Error(fmt::format(
            "invalid instance name '{}': it must not be '.' or '..' or contain '/', '\\' or a NUL character",
            printable_name(name)));
    }
    // The name is UTF-8, as the listing gives it back; on Windows a narrow path would read it in
    // the active code page.
    return dir / youtrack_client::path_from_utf8(fmt::format("config-{}.yml", name));
}

std::string ConfigSource::label() const {
    if (const auto* instance = std::get_if<Instance>(&value_)) return fmt::format("instance '{}'", instance->name);
    return std::get<File>(value_).path.string();
}

const std::string* ConfigSource::instance_name() const noexcept {
    const auto* instance = std::get_if<Instance>(&value_);
    return instance ? &instance->name : nullptr;
}

const fs::path* ConfigSource::file_path() const noexcept {
    const auto* file = std::get_if<File>(&value_);
    return file ? &file->path : nullptr;
}

fs::path ConfigSource::save_path(const Env& env) const {
    if (const auto* path = file_path()) return *path;
    // When file_path is null the variant holds an Instance, so instance_name is not null here.
    return instance_file_path(app_dir(env), *instance_name());
}

Config Config::load(const fs::path& path) {
    std::string text;
    try {
        text = read_text_file(path);
    } catch (...) {
        // Every read failure gets this context, including a file that is too large or is not valid
        // UTF-8.
        rethrow_with_context(fmt::format(
            "config file not found at {}, please run 'tolv auth login --base-url <url>'", path.string()));
    }
    try {
        Config config = parse_config(text);
        // The text may hold the token, so it is wiped on both the success path and the failure
        // path.
        wipe_string(text);
        return config;
    } catch (...) {
        wipe_string(text);
        rethrow_with_context(fmt::format("parse {}", path.string()));
    }
}

Config Config::load_or_default(const fs::path& path) {
    // Only a path whose metadata cannot be read gives the default; an existing file that fails to
    // read or parse still throws.
    if (!metadata_readable(path)) return Config{};
    return load(path);
}

std::pair<Config, ConfigSource> Config::load_active(const std::optional<fs::path>& config_path,
                                                    const std::optional<std::string>& instance, const Env& env) {
    // With an explicit file, the instance store and the default pointer are never read.
    if (config_path) return {load(*config_path), ConfigSource::file(*config_path)};
    fs::path dir = app_dir(env);
    std::string name = instances::Instances(dir).resolve(instance, env);
    fs::path path = instance_file_path(dir, name);
    try {
        return {load(path), ConfigSource::instance(name)};
    } catch (...) {
        rethrow_with_context(fmt::format("load instance '{}' from {}", name, path.string()));
    }
}

std::string Config::to_yaml() const {
    // url and token are always written, even when empty; the other two settings appear only when
    // set.
    std::vector<std::pair<std::string_view, std::string_view>> entries{{"url", url}, {"token", token.expose()}};
    if (!default_sprint.empty()) entries.emplace_back("default_sprint", default_sprint);
    if (!board_name.empty()) entries.emplace_back("board_name", board_name);
    return yaml::write_mapping(entries);
}

void Config::save(const fs::path& path) const {
    // Any failure from to_yaml, such as text that is not valid UTF-8, is reported under "serialize
    // config".
    std::string text = youtrack_client::with_context("serialize config", [&] { return to_yaml(); });
    try {
        write_secure(path, text);
    } catch (...) {
        wipe_string(text);
        throw;
    }
    wipe_string(text);
}

void Config::save_to(const ConfigSource& source, const Env& env) const { save(source.save_path(env)); }

void Config::set_value(std::string_view key, std::string_view value) {
    if (key == "url") {
        url = std::string(value);
    } else if (key == "token") {
        token = SecretString(value);
    } else if (key == "sprint") {
        default_sprint = std::string(value);
    } else if (key == "board") {
        board_name = std::string(value);
    } else {
        // No branch has assigned anything at this point, so an unknown key leaves the Config
        // unchanged.
        throw Error(fmt::format("unknown config key: {} (valid: url, token, sprint, board)", key));
    }
}

youtrack_client::client::Client Config::client(youtrack_client::client::ClientOptions options) const {
    // Both settings must be present: a client built without either one could not reach the
    // service.
    if (url.empty() || token.empty()) {
        throw Error("url and token must be set; run 'tolv auth login --base-url <url>'");
    }
    return youtrack_client::client::Client(url, std::string(token.expose()), std::move(options));
}

}  // namespace youtrack_config
