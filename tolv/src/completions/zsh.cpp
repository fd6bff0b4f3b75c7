// The zsh script: a completion function for the completion system (compinit), usable both
// from a file named _tolv in $fpath and by sourcing it.
#include <fmt/format.h>

#include "completions/generators.hpp"

namespace tolv::completions::detail {

namespace {

// "name:description" items of an array, for _describe (a ":" in the name is escaped).
std::string described(const std::vector<Word>& words) {
    // Each word's text gets a backslash before every ":" and "\" so that _describe splits the item
    // only at the colon added here before its help. For example, text "a:b" with help "x" gives
    // a:b:x with the first colon escaped. A word with empty help is its escaped name alone.
    std::string out = "(";
    for (const auto& w : words) {
        std::string name;
        for (char c : w.text) {
            if (c == ':' || c == '\\') name += '\\';
            name += c;
        }
        // out.size() > 1 means an element already follows the "(", so only the first element has
        // no leading space.
        out += (out.size() > 1 ? " " : "") + quote_posix(w.help.empty() ? name : name + ":" + w.help);
    }
    return out + ")";
}

// Same zsh array syntax as described, with each item quoted but with no colon escaping.
std::string plain(const std::vector<std::string>& items) {
    std::string out = "(";
    for (const auto& i : items) out += (out.size() > 1 ? " " : "") + quote_posix(i);
    return out + ")";
}

}  // namespace

std::string generate_zsh(const std::vector<Node>& nodes, std::string_view bin) {
    const std::string fn = fmt::format("_{}", bin);
    std::string out;
    out += fmt::format("#compdef {0}\n# zsh completion for {0}. Load it with: source <({0} completions zsh)\n"
                       "# (after compinit), or save it as _{0} in a directory of $fpath.\n\n",
                       bin);

    // The script below calls fn_node with a key and then reads subs, opts, valopts, pos and
    // posfile, and calls fn_option_values for vals and valfile; those functions come from the
    // tables written here.
    write_case_tables(out, fn, nodes, {"$1", "(", described, plain, "subs=() opts=() valopts=() pos=() posfile=0"});

    // The loop walks the typed words from index 2 up to the one before CURRENT. A word found in
    // the current node's subs, as a bare name or as name:description (with (b) escaping its
    // pattern characters), appends the separator and the word to key. An option listed in valopts
    // sets skip, so the next word is taken as its value, while -opt=value takes none. If skip is
    // still set at the end, the cursor word is a value of words[CURRENT-1]. The final test on
    // funcstack tells an autoloaded run, which completes at once, from sourcing, which registers
    // with compdef.
    out += fmt::format(R"({0}() {{
    local key={1} w skip=0 posfile=0 valfile=0
    local -a subs opts valopts pos vals
    local -i i
    for ((i = 2; i < CURRENT; i++)); do
        w=${{words[i]}}
        if ((skip)); then
            skip=0
            continue
        fi
        {0}_node $key
        case $w in
            (-*=*) ;;
            (-*) (( ${{valopts[(Ie)$w]}} )) && skip=1 ;;
            (*) (( ${{subs[(I)${{(b)w}}(|:*)]}} )) && key=${{key}}{2}${{w}} ;;
        esac
    done
    {0}_node $key
    if ((skip)); then
        {0}_option_values $key ${{words[CURRENT-1]}}
        if ((valfile)); then
            _files
        elif (( $#vals )); then
            _describe -t values 'value' vals
        fi
    elif [[ $PREFIX == -* ]]; then
        _describe -t options 'option' opts
    elif (( $#subs )); then
        _describe -t commands 'command' subs
    elif ((posfile)); then
        _files
    elif (( $#pos )); then
        _describe -t values 'value' pos
    fi
}}

if [[ "${{funcstack[1]}}" == {0} ]]; then
    {0} "$@"
else
    compdef {0} {1}
fi
)",
                       fn, quote_posix(bin), kKeySeparator);
    return out;
}

}  // namespace tolv::completions::detail
