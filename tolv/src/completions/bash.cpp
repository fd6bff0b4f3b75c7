// The bash script: a completion function registered with `complete -F`.
#include <fmt/format.h>

#include "completions/generators.hpp"

namespace tolv::completions::detail {

namespace {

std::string words_of(const std::vector<Word>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w.text;
    return quote_posix(out);
}

std::string join_quoted(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items) out += (out.empty() ? "" : " ") + i;
    return quote_posix(out);
}

}  // namespace

std::string generate_bash(const std::vector<Node>& nodes, std::string_view bin) {
    const std::string fn = fmt::format("_{}", bin);
    std::string out;
    out += fmt::format("# bash completion for {0}. Load it with: source <({0} completions bash)\n\n", bin);

    // Per command: subcommands, option forms, option forms that take a value, positional values.
    out += fmt::format("{}_node() {{\n    case \"$1\" in\n", fn);
    for (const auto& n : nodes) {
        out += fmt::format("        {})\n", quote_posix(n.key));
        out += fmt::format("            subs={}\n", words_of(n.subcommands));
        out += fmt::format("            opts={}\n", words_of(n.option_words()));
        out += fmt::format("            valopts={}\n", join_quoted(n.value_forms()));
        out += fmt::format("            pos={}\n", words_of(n.positional_choices));
        out += fmt::format("            posfile={}\n", n.positional_path ? 1 : 0);
        out += "            ;;\n";
    }
    out += "        *) subs='' opts='' valopts='' pos='' posfile=0 ;;\n    esac\n}\n\n";

    // Per option that takes a value: its fixed values, or files.
    out += fmt::format("{}_option_values() {{\n    case \"$1 $2\" in\n", fn);
    for (const auto& n : nodes) {
        for (const auto& o : n.options) {
            if (!o.takes_value || (o.choices.empty() && !o.path_value)) continue;
            for (const auto& form : o.forms) {
                out += fmt::format("        {})", quote_posix(n.key + " " + form));
                if (o.path_value)
                    out += " valfile=1 ;;\n";
                else
                    out += fmt::format(" vals={} ;;\n", words_of(o.choices));
            }
        }
    }
    out += "    esac\n}\n\n";

    out += fmt::format(R"({0}() {{
    local cur="${{COMP_WORDS[COMP_CWORD]}}"
    local key={1} i w skip=0 subs opts valopts pos posfile
    for ((i = 1; i < COMP_CWORD; i++)); do
        w="${{COMP_WORDS[i]}}"
        if ((skip)); then
            skip=0
            continue
        fi
        {0}_node "$key"
        case "$w" in
            -*=*) ;;
            -*) [[ " $valopts " == *" $w "* ]] && skip=1 ;;
            *) [[ " $subs " == *" $w "* ]] && key="${{key}}{2}${{w}}" ;;
        esac
    done
    {0}_node "$key"
    COMPREPLY=()
    if ((skip)); then
        local vals='' valfile=0
        {0}_option_values "$key" "${{COMP_WORDS[COMP_CWORD-1]}}"
        if ((valfile)); then
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$vals" -- "$cur"))
        fi
    elif [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "$opts" -- "$cur"))
    elif [[ -n "$subs" ]]; then
        COMPREPLY=($(compgen -W "$subs" -- "$cur"))
    elif ((posfile)); then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
    else
        COMPREPLY=($(compgen -W "$pos" -- "$cur"))
    fi
    return 0
}}

complete -F {0} -o bashdefault {1}
)",
                       fn, quote_posix(bin), kKeySeparator);
    return out;
}

}  // namespace tolv::completions::detail
