// The lookup functions that the bash and zsh scripts share; only their spelling differs.
#include <fmt/format.h>

#include "completions/generators.hpp"

namespace tolv::completions::detail {

void write_case_tables(std::string& out, std::string_view fn, const std::vector<Node>& nodes, const CaseTables& style) {
    const std::string_view open = style.pattern_open;

    // Per command: subcommands, option forms, option forms that take a value, positional values.
    out += fmt::format("{}_node() {{\n    case {} in\n", fn, style.node_subject);
    for (const auto& n : nodes) {
        out += fmt::format("        {}{})\n", open, quote_posix(n.key));
        out += fmt::format("            subs={}\n", style.words(n.subcommands));
        out += fmt::format("            opts={}\n", style.words(n.option_words()));
        out += fmt::format("            valopts={}\n", style.value_forms(n.value_forms()));
        out += fmt::format("            pos={}\n", style.words(n.positional_choices));
        out += fmt::format("            posfile={}\n", n.positional_path ? 1 : 0);
        out += "            ;;\n";
    }
    out += fmt::format("        {}*) {} ;;\n    esac\n}}\n\n", open, style.no_node);

    // Per option that takes a value: its fixed values, or files.
    out += fmt::format("{}_option_values() {{\n    case \"$1 $2\" in\n", fn);
    for (const auto& n : nodes) {
        for (const auto& o : n.options) {
            if (!o.takes_value || (o.choices.empty() && !o.path_value)) continue;
            for (const auto& form : o.forms) {
                out += fmt::format("        {}{})", open, quote_posix(n.key + " " + form));
                if (o.path_value)
                    out += " valfile=1 ;;\n";
                else
                    out += fmt::format(" vals={} ;;\n", style.words(o.choices));
            }
        }
    }
    out += "    esac\n}\n\n";
}

}  // namespace tolv::completions::detail
