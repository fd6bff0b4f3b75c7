// The fish script: `complete` rules, each limited to the command being completed, which a
// walker function finds from the words typed so far.
#include <fmt/format.h>

#include "completions/generators.hpp"

namespace tolv::completions::detail {

namespace {

// Each item gets a leading space, so the result is appended straight after the printf format.
std::string plain(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items) out += " " + quote_fish(i);
    return out;
}

std::string names(const std::vector<Word>& words) {
    std::vector<std::string> items;
    for (const auto& w : words) items.push_back(w.text);
    return plain(items);
}

// A function that prints fixed values as "value<TAB>description" lines; fish reads the
// output of a command in -a that way.
std::string values_function(const std::string& name, const std::vector<Word>& words) {
    // Each fixed value is printed with its help after a tab, and an empty help still prints the
    // tab.
    std::string out = "function " + name + "\n";
    for (const auto& w : words) out += "    printf '%s\\t%s\\n' " + quote_fish(w.text) + " " + quote_fish(w.help) + "\n";
    return out + "end\n";
}

}  // namespace

std::string generate_fish(const std::vector<Node>& nodes, std::string_view bin) {
    // Every helper function is named with two underscores and the program name, e.g. __tolv_key.
    const std::string p = fmt::format("__{}", bin);
    std::string out;
    out += fmt::format("# fish completion for {0}. Load it with: {0} completions fish | source\n\n", bin);

    out += fmt::format("function {}_node_subs\n    switch $argv[1]\n", p);
    for (const auto& n : nodes) {
        // Nodes without subcommands get no case, so the switch prints nothing for them and no
        // later word extends their key.
        if (n.subcommands.empty()) continue;
        out += fmt::format("        case {}\n            printf '%s\\n'{}\n", quote_fish(n.key), names(n.subcommands));
    }
    out += "    end\nend\n\n";
    out += fmt::format("function {}_node_value_options\n    switch $argv[1]\n", p);
    for (const auto& n : nodes) {
        const auto forms = n.value_forms();
        if (forms.empty()) continue;
        out += fmt::format("        case {}\n            printf '%s\\n'{}\n", quote_fish(n.key), plain(forms));
    }
    out += "    end\nend\n\n";

    // commandline -opc yields the tokens before the cursor, and dropping the first leaves the
    // words after the program name. The _at function compares the walked key with a node key.
    // complete -f turns off file completion unless a rule asks for it with -F.
    out += fmt::format(R"(# The command being completed, from the words before the cursor.
function {0}_key
    set -l key {1}
    set -l skip 0
    for w in (commandline -opc)[2..-1]
        if test $skip = 1
            set skip 0
            continue
        end
        switch $w
            case '-*=*'
            case '-*'
                if contains -- $w ({0}_node_value_options $key)
                    set skip 1
                end
            case '*'
                if contains -- $w ({0}_node_subs $key)
                    set key "$key"{2}"$w"
                end
        end
    end
    echo $key
end

function {0}_at
    test ({0}_key) = $argv[1]
end

complete -c {1} -f
)",
                       p, quote_fish(bin), kKeySeparator);

    // Numbers each values function so that names never clash. values_arg writes the function into
    // the script before returning the quoted call, so each function is defined above the complete
    // line that uses it.
    std::size_t value_lists = 0;
    auto values_arg = [&](const std::vector<Word>& words) {
        const std::string name = fmt::format("{}_values_{}", p, ++value_lists);
        out += values_function(name, words);
        return quote_fish("(" + name + ")");
    };
    for (const auto& n : nodes) {
        // The condition is one quoted word holding the _at call with this node's key, so each rule
        // applies only at its command.
        const std::string cond = quote_fish(p + "_at " + n.key);
        for (const auto& s : n.subcommands) {
            out += fmt::format("complete -c {} -n {} -a {}", quote_fish(bin), cond, quote_fish(s.text));
            if (!s.help.empty()) out += " -d " + quote_fish(s.help);
            out += "\n";
        }
        for (const auto& o : n.options) {
            const std::string values = o.takes_value && !o.path_value && !o.choices.empty() ? values_arg(o.choices) : "";
            out += fmt::format("complete -c {} -n {}", quote_fish(bin), cond);
            for (const auto& form : o.forms) {
                // Long forms go to -l without their dashes, and the rest go to -s without the
                // dash.
                if (form.starts_with("--"))
                    out += " -l " + quote_fish(form.substr(2));
                else
                    out += " -s " + quote_fish(form.substr(1));
            }
            if (o.takes_value) {
                // -F: the value is a file; -x: a value that is not a file.
                out += o.path_value ? " -r -F" : " -x";
                if (!values.empty()) out += " -a " + values;
            }
            if (!o.help.empty()) out += " -d " + quote_fish(o.help);
            out += "\n";
        }
        // Positional choices, like option choices, go through a values function so their help
        // texts are shown.
        if (!n.positional_choices.empty()) {
            const std::string values = values_arg(n.positional_choices);
            out += fmt::format("complete -c {} -n {} -a {}\n", quote_fish(bin), cond, values);
        }
        if (n.positional_path) out += fmt::format("complete -c {} -n {} -F\n", quote_fish(bin), cond);
    }
    return out;
}

}  // namespace tolv::completions::detail
