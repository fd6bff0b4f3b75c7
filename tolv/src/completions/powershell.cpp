// The PowerShell script: a native-command argument completer.
#include <fmt/format.h>

#include "completions/generators.hpp"

namespace tolv::completions::detail {

namespace {

// Every text goes through the quoting that also doubles typographic single quotes.
std::string q(std::string_view text) { return quote_doubling(text, true); }

// @('a', 'b'): a one-item list stays a list of texts.
std::string list(const std::vector<std::string>& items) {
    std::string out = "@(";
    // A size above two means an entry already follows @(, so commas go only between entries. No
    // items give @().
    for (const auto& i : items) out += (out.size() > 2 ? ", " : "") + q(i);
    return out + ")";
}

std::vector<std::string> texts(const std::vector<Word>& words) {
    std::vector<std::string> out;
    for (const auto& w : words) out.push_back(w.text);
    return out;
}

// Descriptions in the same order as the texts (hash tables would fold "-v" and "-V" together).
std::vector<std::string> helps(const std::vector<Word>& words) {
    std::vector<std::string> out;
    // An empty help is replaced by the text itself, so every entry has a description to show.
    for (const auto& w : words) out.push_back(w.help.empty() ? w.text : w.help);
    return out;
}

}  // namespace

std::string generate_powershell(const std::vector<Node>& nodes, std::string_view bin) {
    std::string out;
    out += fmt::format(
        "# PowerShell completion for {0}. Load it with: {0} completions powershell | Out-String | Invoke-Expression\n\n",
        bin);
    out += "using namespace System.Management.Automation\n\n";
    // On Windows the program is typed with its extension as often as without it; PowerShell
    // matches a native command's name as typed.
    out += fmt::format("Register-ArgumentCompleter -Native -CommandName {}, {} -ScriptBlock {{\n", q(bin),
                       q(fmt::format("{}.exe", bin)));
    out += "    param($wordToComplete, $commandAst, $cursorPosition)\n\n";
    // An ordinal comparer keeps keys case-sensitive, so keys that differ only in case stay apart.
    out += "    $nodes = New-Object System.Collections.Hashtable ([StringComparer]::Ordinal)\n";
    for (const auto& n : nodes) {
        const auto opts = n.option_words();
        out += fmt::format("    $nodes[{}] = @{{\n", q(n.key));
        out += fmt::format("        subs = {}\n", list(texts(n.subcommands)));
        out += fmt::format("        subsHelp = {}\n", list(helps(n.subcommands)));
        out += fmt::format("        opts = {}\n", list(texts(opts)));
        out += fmt::format("        optsHelp = {}\n", list(helps(opts)));
        // valopts lists the forms whose next word the walker must skip.
        out += fmt::format("        valopts = {}\n", list(n.value_forms()));
        out += fmt::format("        pos = {}\n", list(texts(n.positional_choices)));
        out += fmt::format("        posHelp = {}\n", list(helps(n.positional_choices)));
        out += fmt::format("        posfile = {}\n", n.positional_path ? "$true" : "$false");
        out += "    }\n";
    }
    // Only options with a file value or fixed choices get an entry, one per form, keyed by the
    // node key, a space and the form.
    out += "    $optionValues = New-Object System.Collections.Hashtable ([StringComparer]::Ordinal)\n";
    for (const auto& n : nodes) {
        for (const auto& o : n.options) {
            if (!o.takes_value || (o.choices.empty() && !o.path_value)) continue;
            for (const auto& form : o.forms)
                out += fmt::format("    $optionValues[{}] = {}\n", q(n.key + " " + form),
                                   o.path_value ? "'files'" : list(texts(o.choices)));
        }
    }

    // The walk matches the other shells: a value-taking option without = skips the next word, and
    // a subcommand matched case-sensitively by -ccontains extends the key. Offer emits a
    // CompletionResult for each text that starts with the current word, compared ordinally. A
    // pending skip looks up the last word before the cursor, which is the option. Otherwise a
    // dash-led word gets options, then subcommands are tried, then positional values unless the
    // node takes a file, in which case nothing is offered.
    out += fmt::format(R"(
    # The words before the one being completed.
    $words = @($commandAst.CommandElements | Where-Object {{ $_.Extent.EndOffset -lt $cursorPosition }} |
        ForEach-Object {{ $_.Extent.Text }})
    $key = {0}
    $skip = $false
    for ($i = 1; $i -lt $words.Count; $i++) {{
        $w = $words[$i]
        if ($skip) {{
            $skip = $false
            continue
        }}
        $node = $nodes[$key]
        if ($w.StartsWith('-')) {{
            if (-not $w.Contains('=') -and $node.valopts -ccontains $w) {{
                $skip = $true
            }}
        }} elseif ($node.subs -ccontains $w) {{
            $key = $key + '{1}' + $w
        }}
    }}
    $node = $nodes[$key]

    function Offer($texts, $descriptions, $type) {{
        for ($j = 0; $j -lt $texts.Count; $j++) {{
            if ($texts[$j].StartsWith($wordToComplete, [StringComparison]::Ordinal)) {{
                [CompletionResult]::new($texts[$j], $texts[$j], $type, $descriptions[$j])
            }}
        }}
    }}

    if ($skip) {{
        $spec = $optionValues[$key + ' ' + $words[-1]]
        # Nothing offered for a file: PowerShell then completes paths itself.
        if ($null -ne $spec -and $spec -isnot [string]) {{
            Offer $spec $spec 'ParameterValue'
        }}
    }} elseif ($wordToComplete.StartsWith('-')) {{
        Offer $node.opts $node.optsHelp 'ParameterName'
    }} elseif ($node.subs.Count -gt 0) {{
        Offer $node.subs $node.subsHelp 'ParameterValue'
    }} elseif (-not $node.posfile) {{
        Offer $node.pos $node.posHelp 'ParameterValue'
    }}
}}
)",
                       q(bin), kKeySeparator);
    return out;
}

}  // namespace tolv::completions::detail
