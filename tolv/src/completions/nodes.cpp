/*
 * Walks the command tree depth first and records one node per command. Each key is the program
 * name followed by the command names on the path, joined by the separator. A node holds its
 * subcommands, its visible named arguments as options, and its positionals as fixed choices or a
 * file flag. A help command gets its siblings as positionals. The quoting helpers turn a text into
 * one single-quoted shell word and differ only in how a quote, a backslash or a typographic quote
 * is escaped.
 */
#include "completions/nodes.hpp"

namespace tolv::completions::detail {

namespace {

std::string first_line(std::string_view text) {
    const auto end = text.find('\n');
    return std::string(end == std::string_view::npos ? text : text.substr(0, end));
}

std::vector<Word> choices_of(const cli::Arg& arg) {
    std::vector<Word> out;
    for (const auto& v : arg.possible_values) out.push_back({v.name, first_line(v.help)});
    return out;
}

void add_node(const cli::Command& cmd, const cli::Command* parent, const std::string& key, std::vector<Node>& out) {
    Node node;
    node.key = key;
    // `help` takes the names of its siblings.
    if (cmd.is_help_command && parent) {
        for (const auto& sibling : parent->subcommands)
            if (!sibling.is_help_command) node.positional_choices.push_back({sibling.name, first_line(sibling.about)});
    }
    for (const auto& sub : cmd.subcommands) node.subcommands.push_back({sub.name, first_line(sub.about)});
    for (const auto& arg : cmd.args) {
        if (arg.hidden) continue;
        if (arg.positional) {
            // A help command's own positionals are skipped, because the sibling names added above
            // take their place.
            if (cmd.is_help_command) continue;
            if (arg.value_type == cli::ValueType::Path) node.positional_path = true;
            for (auto& c : choices_of(arg)) node.positional_choices.push_back(std::move(c));
            continue;
        }
        Option option;
        if (arg.long_name) option.forms.push_back("--" + *arg.long_name);
        if (arg.short_name) option.forms.push_back(std::string("-") + *arg.short_name);
        // An argument with neither a long nor a short name cannot be typed as an option, so it is
        // left out.
        if (option.forms.empty()) continue;
        option.help = first_line(arg.help);
        option.takes_value = arg.takes_value();
        option.path_value = arg.value_type == cli::ValueType::Path;
        option.choices = choices_of(arg);
        node.options.push_back(std::move(option));
    }
    out.push_back(std::move(node));
    // The node is pushed before the recursion, which keeps parents ahead of children. E.g. key
    // tolv with subcommand issue gives tolv__issue.
    for (const auto& sub : cmd.subcommands) add_node(sub, &cmd, key + std::string(kKeySeparator) + sub.name, out);
}

std::string quote_with(std::string_view text, std::string_view quote_as, bool fish_backslash, bool typographic) {
    std::string out = "'";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'') {
            out += quote_as;
        } else if (fish_backslash && c == '\\') {
            out += "\\\\";
        } else if (typographic && static_cast<unsigned char>(c) == 0xE2 && i + 2 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   static_cast<unsigned char>(text[i + 2]) >= 0x98 && static_cast<unsigned char>(text[i + 2]) <= 0x9B) {
            // U+2018..U+201B close a single-quoted string in PowerShell: double them too.
            out.append(text.substr(i, 3));
            out.append(text.substr(i, 3));
            // Skips the two bytes already copied, so that with the loop's ++i all three bytes of
            // the character are consumed.
            i += 2;
        } else {
            out += c;
        }
    }
    out += "'";
    return out;
}

}  // namespace

std::vector<Word> Node::option_words() const {
    std::vector<Word> out;
    for (const auto& o : options)
        for (const auto& f : o.forms) out.push_back({f, o.help});
    return out;
}

std::vector<std::string> Node::value_forms() const {
    std::vector<std::string> out;
    for (const auto& o : options)
        if (o.takes_value) out.insert(out.end(), o.forms.begin(), o.forms.end());
    return out;
}

std::vector<Node> flatten(const cli::Command& root, std::string_view bin) {
    std::vector<Node> out;
    add_node(root, nullptr, std::string(bin), out);
    return out;
}

std::string quote_doubling(std::string_view text, bool typographic_too) {
    return quote_with(text, "''", false, typographic_too);
}

// E.g. it's becomes 'it'\''s': close the quote, add an escaped quote, then reopen.
std::string quote_posix(std::string_view text) { return quote_with(text, "'\\''", false, false); }

std::string quote_fish(std::string_view text) { return quote_with(text, "\\'", true, false); }

}  // namespace tolv::completions::detail
