// Fuzzes the YAML reader of the configuration files, and checks that every text the writer
// is given reads back unchanged.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "youtrack_client/error.hpp"
#include "youtrack_config/yaml.hpp"

namespace yaml = youtrack_config::yaml;

namespace {

constexpr std::array<std::string_view, 4> kFields{"url", "token", "default_sprint", "board_name"};

void round_trip(std::string_view value) {
    std::string text;
    try {
        const std::pair<std::string_view, std::string_view> entries[] = {{"url", value}};
        text = yaml::write_mapping(entries);
    } catch (const yaml::YamlError&) {
        return;  // not UTF-8: refused, as documented
    }
    const auto back = yaml::read_text_fields(text, "struct Config", kFields);
    if (!back[0] || *back[0] != value) std::abort();  // the writer produced YAML that means something else
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        (void)yaml::read_text_fields(text, "struct Config", kFields);
    } catch (const youtrack_client::Error&) {
    }
    round_trip(text);
    return 0;
}
