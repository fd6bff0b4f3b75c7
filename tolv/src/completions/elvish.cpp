// The elvish script: an argument completer in edit:completion:arg-completer.
#include <fmt/format.h>

#include "completions/generators.hpp"

namespace tolv::completions::detail {

namespace {

// Elvish single quotes escape a quote by doubling it, and typographic quotes are left alone here.
std::string q(std::string_view text) { return quote_doubling(text); }

// A list of [text description] pairs.
std::string pairs(const std::vector<Word>& words) {
    std::string out = "[";
    // A size above one means an entry already follows the bracket, so the space goes only between
    // entries. No words give [].
    for (const auto& w : words) out += (out.size() > 1 ? " " : "") + fmt::format("[{} {}]", q(w.text), q(w.help));
    return out + "]";
}

std::string plain(const std::vector<std::string>& items) {
    std::string out = "[";
    for (const auto& i : items) out += (out.size() > 1 ? " " : "") + q(i);
    return out + "]";
}

std::string flag(bool value) { return value ? "$true" : "$false"; }

}  // namespace

std::string generate_elvish(const std::vector<Node>& nodes, std::string_view bin) {
    std::string out;
    out += fmt::format("# elvish completion for {0}. Load it with: eval ({0} completions elvish | slurp)\n\n", bin);
    out += "use str\n\n";

    // The completer is stored under the program's name and gets every word of the command line,
    // the last being the one under the cursor.
    out += fmt::format("set edit:completion:arg-completer[{}] = {{|@words|\n", q(bin));
    out += "    var nodes = [\n";
    for (const auto& n : nodes) {
        out += fmt::format("        &{}=[\n", q(n.key));
        out += fmt::format("            &subs={}\n", pairs(n.subcommands));
        out += fmt::format("            &opts={}\n", pairs(n.option_words()));
        out += fmt::format("            &valopts={}\n", plain(n.value_forms()));
        out += fmt::format("            &pos={}\n", pairs(n.positional_choices));
        out += fmt::format("            &posfile={}\n", flag(n.positional_path));
        out += "        ]\n";
    }
    out += "    ]\n";
    // Only options whose value is a file or a fixed choice get an entry, one per form, keyed by
    // the node key, a space and the form.
    std::string values;
    for (const auto& n : nodes) {
        for (const auto& o : n.options) {
            if (!o.takes_value || (o.choices.empty() && !o.path_value)) continue;
            for (const auto& form : o.forms)
                values += fmt::format("        &{}={}\n", q(n.key + " " + form), o.path_value ? "files" : pairs(o.choices));
        }
    }
    // [&] is the empty map, whereas [] would be an empty list.
    out += values.empty() ? "    var option-values = [&]\n" : "    var option-values = [\n" + values + "    ]\n";

    // The loop reads the words between the program name and the current word. A pending skip
    // afterwards means the current word is an option's value: a known entry gives files or
    // choices, and a free-text option gets nothing. Otherwise options, subcommands, files or
    // positional values are offered by prefix, with the help in parentheses when there is one.
    out += fmt::format(R"(    fn has {{|list item| for x $list {{ if (eq $x $item) {{ put $true; return }} }}; put $false }}
    fn names {{|list| for x $list {{ put $x[0] }} }}
    fn offer {{|list prefix|
        for x $list {{
            if (str:has-prefix $x[0] $prefix) {{
                if (eq $x[1] '') {{
                    edit:complex-candidate $x[0]
                }} else {{
                    edit:complex-candidate $x[0] &display=$x[0]' ('$x[1]')'
                }}
            }}
        }}
    }}
    var key = {0}
    var skip = $false
    var n = (count $words)
    for w $words[1..(- $n 1)] {{
        if $skip {{
            set skip = $false
            continue
        }}
        var node = $nodes[$key]
        if (str:has-prefix $w '-') {{
            if (and (not (str:contains $w '=')) (has $node[valopts] $w)) {{
                set skip = $true
            }}
        }} elif (has [(names $node[subs])] $w) {{
            set key = $key'{1}'$w
        }}
    }}
    var node = $nodes[$key]
    var cur = $words[-1]
    if $skip {{
        var spec-key = $key' '$words[-2]
        if (has-key $option-values $spec-key) {{
            var spec = $option-values[$spec-key]
            if (eq $spec files) {{
                edit:complete-filename $cur
            }} else {{
                offer $spec $cur
            }}
        }}
    }} elif (str:has-prefix $cur '-') {{
        offer $node[opts] $cur
    }} elif (> (count $node[subs]) 0) {{
        offer $node[subs] $cur
    }} elif $node[posfile] {{
        edit:complete-filename $cur
    }} else {{
        offer $node[pos] $cur
    }}
}}
)",
                       q(bin), kKeySeparator);
    return out;
}

}  // namespace tolv::completions::detail
