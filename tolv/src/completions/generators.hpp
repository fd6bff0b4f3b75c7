#pragma once
// One generator per shell (private to the completions module).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "completions/nodes.hpp"

namespace tolv::completions::detail {

// How a POSIX-family shell spells the two lookup functions that bash and zsh share: the
// table of every command's words and the table of option values.
struct CaseTables {
    std::string_view node_subject;   // what `case` of the node table looks at
    std::string_view pattern_open;   // "" or "(" before each pattern
    std::function<std::string(const std::vector<Word>&)> words;
    std::function<std::string(const std::vector<std::string>&)> value_forms;
    std::string_view no_node;        // the assignments of the catch-all branch
};

// `{fn}_node` and `{fn}_option_values` as shell functions.
void write_case_tables(std::string& out, std::string_view fn, const std::vector<Node>& nodes, const CaseTables& style);

std::string generate_bash(const std::vector<Node>& nodes, std::string_view bin);
std::string generate_zsh(const std::vector<Node>& nodes, std::string_view bin);
std::string generate_fish(const std::vector<Node>& nodes, std::string_view bin);
std::string generate_elvish(const std::vector<Node>& nodes, std::string_view bin);
std::string generate_powershell(const std::vector<Node>& nodes, std::string_view bin);

}  // namespace tolv::completions::detail
