// The bash script: a completion function registered with `complete -F`.
#include <fmt/format.h>

#include "completions/generators.hpp"

namespace tolv::completions::detail {

namespace {

// Only the texts are kept, since the bash tables carry no descriptions. The whole list becomes one
// single-quoted word, e.g. --a and -b as '--a -b', which the script splits on spaces.
std::string words_of(const std::vector<Word>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w.text;
    return quote_posix(out);
}

// The same joining for plain strings, used for the forms of options that take a value.
std::string join_quoted(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items) out += (out.empty() ? "" : " ") + i;
    return quote_posix(out);
}

}  // namespace

std::string generate_bash(const std::vector<Node>& nodes, std::string_view bin) {
    // The completion function is the program name with a leading underscore, and the case tables
    // share that prefix.
    const std::string fn = fmt::format("_{}", bin);
    std::string out;
    out += fmt::format("# bash completion for {0}. Load it with: source <({0} completions bash)\n\n", bin);

    // Per command: subcommands, option forms, option forms that take a value, positional values;
    // per option that takes a value: its fixed values, or files.
    write_case_tables(out, fn, nodes,
                      {"\"$1\"", "", words_of, join_quoted, "subs='' opts='' valopts='' pos='' posfile=0"});

    // The walker starts at the program's key and reads each earlier word. A value-taking option
    // skips the next word, an --opt=value word is passed over, and a known subcommand extends the
    // key with the separator. The current word then gets, in this order of precedence: option
    // values or files, options if it starts with a dash, subcommands, files, or positional values.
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
