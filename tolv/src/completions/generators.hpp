#pragma once
// One generator per shell (private to the completions module).
#include <string>
#include <string_view>
#include <vector>

#include "completions/nodes.hpp"

namespace tolv::completions::detail {

std::string generate_bash(const std::vector<Node>& nodes, std::string_view bin);
std::string generate_zsh(const std::vector<Node>& nodes, std::string_view bin);
std::string generate_fish(const std::vector<Node>& nodes, std::string_view bin);
std::string generate_elvish(const std::vector<Node>& nodes, std::string_view bin);
std::string generate_powershell(const std::vector<Node>& nodes, std::string_view bin);

}  // namespace tolv::completions::detail
